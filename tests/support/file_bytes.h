// Whole files as bytes: read back to compare with what a writer should have
// written, and written to plant inputs and damaged copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The whole file's bytes as a string; empty when the file cannot be read.
std::string ReadFileBytes(const std::string& path);

// The whole file in the container the test compares with (std::string,
// std::vector<char> or std::vector<uint8_t>); empty when it cannot be read.
template <class Bytes = std::vector<uint8_t>> Bytes ReadWholeFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return Bytes(bytes.begin(), bytes.end());
}

// Replaces the file with `size` bytes from `data` (a new file where there was
// none). A file that cannot be written stays as it was; tests that need to know
// check what they read back.
void WriteWholeFile(const std::string& path, const void* data, size_t size);

// Replaces the file with the bytes of a container of one-byte elements.
template <class Bytes>
requires(!std::is_array_v<Bytes> && sizeof(*std::data(std::declval<const Bytes&>())) ==
                                        1) void WriteWholeFile(const std::string& path,
                                                               const Bytes& bytes) {
    WriteWholeFile(path, std::data(bytes), std::size(bytes));
}

// Replaces the file with a text, written byte for byte.
inline void WriteWholeFile(const std::string& path, std::string_view text) {
    WriteWholeFile(path, text.data(), text.size());
}

// Replaces the file with the listed bytes.
inline void WriteWholeFile(const std::string& path, std::initializer_list<uint8_t> bytes) {
    WriteWholeFile(path, std::data(bytes), bytes.size());
}
