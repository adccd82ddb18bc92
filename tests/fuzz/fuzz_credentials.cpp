// The session as the keyring item holds it.
#include "FuzzDecoding.h"

#include "domain/records/StoredState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::decodeAndKeep<BackendCredentials>(data, size);
    return 0;
}
