// How the arrays of an image document are taken from a container: images only
// as the two-dimensional arrays of 8-byte pixels the window keeps, number
// tables (regions, alignment) converted to doubles, whatever type a file gives.
#pragma once

#include <cstdint>

class Arry;
class xdfile;

// Whether the array is a pixel image as the window paints it: two dimensions of
// 8-byte real elements.
bool IsPixelImage(const Arry& a);

// Array record n as a pixel image: an empty array, or two dimensions of 8-byte
// real elements. Any other element type or shape is refused with "Datentyp
// nicht kompatibel"; the target is unchanged on an error.
const char* ReadPixelArray(xdfile& file, int32_t n, Arry& target);

// Array record n converted to doubles; complex data are refused. The target is
// unchanged on an error.
const char* ReadDoubleArray(xdfile& file, int32_t n, Arry& target);
