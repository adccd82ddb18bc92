// The state file as it is read at start: the cached room, the outbox and the local settings.
#include "FuzzDecoding.h"

#include "domain/records/StoredState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::decodeAndKeep<CachedState>(data, size);
    return 0;
}
