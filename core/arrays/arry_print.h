// The process-wide print function through which arrays print themselves
// (Arry::Print, scalar operation code 1); the application installs its command
// window's writer at start-up, tests install their own.
#pragma once

// The process-wide print function of the arrays: printf-like, returns the
// formatted length or -1 when formatting or writing failed (which ends the row
// being printed). Elements reach it as int (types 0, 1), long (type 2, whose
// default format is "%ld "), a formatted text through "%s" (types 3, 4, which
// write infinity and NaN as "+INF", "-NAN", ...), one double (type 5) or two
// doubles (type 6, real part first).
using ArryPrintFunc = int (*)(const char* format, ...);

// Installs `func` (null uninstalls) and returns the function installed before.
ArryPrintFunc ArrySetPrintFunc(ArryPrintFunc func);
ArryPrintFunc ArryGetPrintFunc();
