/*
 * Gives the device interface's virtual destructor its one out-of-line definition.
 */
#include "link/communication_device.h"

ICommunicationDevice::~ICommunicationDevice() = default;
