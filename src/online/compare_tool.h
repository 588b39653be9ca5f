#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// The acoustic pair's comparison tool is a separate program that takes the
// packages of the bench panels while a test runs. It listens on a local
// socket only this user can open; each package travels there as a sibling
// message: the sender's number (85 from the transmitter panel, 25 from the
// receiver panel) and the length 6, then the six package bytes. The tool
// may answer with a byte; what it answers is not looked at.

constexpr uint32_t CompareToolTxId = 85;
constexpr uint32_t CompareToolRxId = 25;
constexpr int CompareToolPackageSize = 6;
// How long one package may take to hand over, the answer included.
constexpr int CompareToolLimitMs = 2000;

QString CompareToolServerName();
QByteArray CompareToolMessage(uint32_t AId, const uint8_t* APackage);

// Hands a package to the comparison tool when it listens: nothing happens
// when it does not (the attempt fails at once), and a tool that does not
// take it is left after CompareToolLimitMs. AStop, when given, is asked
// while waiting and ends the wait early (a panel's Stop must not wait on
// the tool). The result is not reported: the panels poll on regardless.
void SendToCompareTool(uint32_t AId, const uint8_t* APackage, const std::function<bool()>& AStop = {});
