#include "decoders/gps/gps_position_files.h"

TGpsRecordResult ReadGpsRecord(int, TGpsRecordContext&) { return {}; }
QString GpsFileHead(TGpsFile, QChar, bool) { return {}; }
TGpsRawPosition GpsRawPosition(const TGpsCode&, uint8_t, const TFPS&) { return {}; }
double GpsLatitudeMinutes(int, uint8_t, const TFPS&) { return 0; }
double GpsLongitudeMinutes(int, uint8_t, const TFPS&) { return 0; }
QString GpsCoordinateText(double, bool, bool, QChar) { return {}; }
QString GpsPositionText(const TGpsRawPosition&, uint8_t, const TFPS&, QChar) { return {}; }
int GpsCodeId(const TGpsCode&) { return 0; }
QString GpsIdText(int) { return {}; }
bool GpsParityOk(const TGpsCode&) { return false; }
QString GpsErrorCodeText(const TGpsCode&, int, int) { return {}; }
TGpsVote GpsBitwiseVote(const std::array<TGpsRawPosition, 3>&) { return {}; }
TGpsSeriesChoice ChooseGpsPosition(const TGpsCode*, int, bool, const TFPS&) { return {}; }
QString GpsSeriesColumns(const TGpsSeriesChoice&, const TFPS&, QChar, QChar) { return {}; }
