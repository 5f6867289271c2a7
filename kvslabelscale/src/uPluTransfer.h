// Moving PLU records and the hot-key table between the host and the scale over the link.
#pragma once

#include <span>

#include "ScaleComm.h"
#include "uPluRecord.h"

namespace kvs {

// Sends up to four PLUs as block `blockNo` (protocol 1) or pairs blockNo * 2 and
// blockNo * 2 + 1 (protocol 2): 0 sent, -1 a packet was not acknowledged.
int SendPluPackets(TKVScaleComm& link, std::span<const TPluRecord> records, int blockNo,
                   std::size_t count, const TConfig& cfg);

// Every PLU of the scale to the callback, one JSON text each: the running number of the last
// block read, or -1 when a read failed (protocol 2 also for an empty table).
int UploadPluPV1(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg);
int UploadPluPV2(TKVScaleComm& link, TDataCallBackProc callback, const TConfig& cfg);
// The second names of a protocol-1 scale: 0, or -1 when a read failed.
int ReadPluNames2(TKVScaleComm& link, NameValueList& list, const TConfig& cfg);

// The hot-key table as lines "code=key number": false at the first failed page (the lines of
// the pages read stay).
bool UploadHotkeyPV1(TKVScaleComm& link, NameValueList& list, const TConfig& cfg);
bool UploadHotkeyPV2(TKVScaleComm& link, NameValueList& list, const TConfig& cfg);

}  // namespace kvs
