#pragma once
// TEMPORARY stand-in for the connect step of link_session retrieve, until
// the connect procedure is in place; the integrator replaces every use of
// it by that procedure. It only brings the program into the connected
// state the retrieval needs, with the link's existing primitives.
#include <QString>

#include "link_session_retrieve.h"

bool TemporaryConnectForRetrieve(const TRetrieveCommandOptions& AOptions, QString& AError);
