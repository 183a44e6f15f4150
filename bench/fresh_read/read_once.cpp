// One read of a grey FITS frame as the image window's open makes it (into the
// plane of 16-bit samples), in a process of its own: the first read a person
// meets after starting the program, with nothing of the reader's memory, tables
// or library state made yet. Prints the read's time in milliseconds; the
// process's start and end are not counted, as the peer's interpreter start is
// not.
//   velquo_read_once FILE THREADS
#include "core/arrays/arry_parallel.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/master_read.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: velquo_read_once FILE THREADS\n");
        return 2;
    }
    InstallImageFormats();
    SetParallelThreadsForTesting(std::atoi(argv[2]));
    ImageSettings settings;
    InitImageSettings(settings);
    const auto t0 = std::chrono::steady_clock::now();
    ImageFileIter reader(&settings, nullptr);
    MasterImage image;
    bool fromSamples = false;
    const bool ok = ReadMasterImage(reader, argv[1], true, image, &fromSamples) && fromSamples;
    const auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
        std::fprintf(stderr, "%s: not read into a plane\n", argv[1]);
        return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}
