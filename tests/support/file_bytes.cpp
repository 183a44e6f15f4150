// Whole files read and written by the tests.
#include "support/file_bytes.h"

#include <fstream>

// Both directions use binary streams, so line ends and zero bytes pass unchanged, and writing
// truncates the old content before the new bytes go in.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}
