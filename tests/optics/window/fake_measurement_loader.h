// A stand-in for the measurement loaders in the tests of the optics window:
// "t.dat" holds a transmission and "r.dat" a reflection spectrum over 400 ..
// 800 nm, "*.trd" an evaluation stored in wavenumbers with its settings
// (shown over nm); other files cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DatLdr;

bool FakeLoader(const char* fileName, int32_t mode, DatLdr& record);
// The names the loader was asked for, with their modes ("name:mode").
std::vector<std::string>& LoadedFiles();
