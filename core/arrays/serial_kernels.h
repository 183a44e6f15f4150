// Running the line kernels of arry_parallel.h on the calling thread alone, for
// jobs that work on several images at once, one image per thread.
#pragma once

// While an object of this class lives, ParallelThreads() is 1 on the thread that
// made it, so every kernel called from that thread runs on it alone.
class SerialKernelsOnThisThread {
public:
    SerialKernelsOnThisThread();
    ~SerialKernelsOnThisThread();
    SerialKernelsOnThisThread(const SerialKernelsOnThisThread&) = delete;
    SerialKernelsOnThisThread& operator=(const SerialKernelsOnThisThread&) = delete;

private:
    bool previous_;
};
