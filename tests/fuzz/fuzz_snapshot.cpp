// A room snapshot as the REST calls answer it (creating, joining, fetching a room).
#include "FuzzDecoding.h"

#include "domain/records/RoomRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::decodeAndKeep<RoomSnapshot>(data, size);
    return 0;
}
