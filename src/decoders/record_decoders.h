#pragma once

// Installs the record decoders of this library into the conversion's
// decoder table (conversion/decoder_table.h). Whoever runs a conversion (the
// retrieval, the reconversion, the command-line tool, tests) calls it once
// before; calling it again changes nothing. Decoder kinds without a decoder
// yet stay empty, and a conversion of such a kind fails with an error.
void InstallRecordDecoders();
