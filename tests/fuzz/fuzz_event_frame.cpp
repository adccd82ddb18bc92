// One frame from the room socket, of any event type, as the socket client decodes it.
#include "FuzzDecoding.h"

#include "domain/records/BackendMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::decodeAndKeep<BackendEvent>(data, size);
    return 0;
}
