#pragma once
// The X server's side of a put, for the benchmarks: a thread on another core that copies each
// tick's damage rectangles (in device pixels, at the picture scale) out of the saver's memory into
// a frame of its own, as Xvfb copies what XShmPutImage names. The next tick's stores then meet
// lines that another core has just read, as they do in the running saver; a benchmark without a
// reader misses those stalls.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "image/frame.h"

class ServerReader {
public:
    // The saver's memory: width x height pixels of bytesPerPixel, rows `stride` bytes apart. When
    // the calling thread may run on two cores or more, it is pinned to the first (until the
    // reader is destroyed) and the reader to the second.
    ServerReader(const std::uint8_t* source, int stride, int width, int height, int bytesPerPixel = 4)
        : source(source), stride(stride), width(width), height(height), bytesPerPixel(bytesPerPixel),
          frame(static_cast<std::size_t>(stride) * height, 0)
    {
        int first = -1;
        CPU_ZERO(&allowed);
        if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (!CPU_ISSET(cpu, &allowed))
                    continue;
                if (first < 0) {
                    first = cpu;
                } else {
                    readerCpu = cpu;
                    break;
                }
            }
        }
        if (readerCpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        }
        reader = std::thread([this] { Serve(); });
    }
    ~ServerReader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        reader.join();
        if (readerCpu >= 0)
            pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    }
    ServerReader(const ServerReader&) = delete;
    ServerReader& operator=(const ServerReader&) = delete;

    // The damage's rectangles times `scale`, clipped to the memory, copied on the reader's core
    // (the source may be another memory of the same layout, as each of a compositor's buffers);
    // waits for the copy and returns how long it took there, in nanoseconds.
    long long Put(const FrameDamage& damage, int scale, const std::uint8_t* from = nullptr)
    {
        std::unique_lock<std::mutex> lock(mutex);
        pending = damage;
        pendingScale = scale;
        pendingSource = from != nullptr ? from : source;
        ++asked;
        wake.notify_all();
        wake.wait(lock, [this] { return done == asked; });
        return copyNs;
    }

    bool OnAnotherCore() const { return readerCpu >= 0; }

private:
    void Serve()
    {
        if (readerCpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(readerCpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        }
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || done != asked; });
            if (quit)
                return;
            const auto start = std::chrono::steady_clock::now();
            Copy(pending, pendingScale, pendingSource);
            copyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                         .count();
            done = asked;
            wake.notify_all();
        }
    }

    void Copy(const FrameDamage& damage, int scale, const std::uint8_t* from)
    {
        for (int i = 0; i < damage.count; ++i) {
            DamageRect r = ScaleRect(damage.rects[i], scale);
            if (!ClipRect(r, width, height))
                continue;
            const std::size_t offset = static_cast<std::size_t>(r.left) * bytesPerPixel;
            const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * bytesPerPixel;
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(frame.data() + static_cast<std::size_t>(y) * stride + offset,
                            from + static_cast<std::size_t>(y) * stride + offset, bytes);
        }
    }

    const std::uint8_t* source;
    int stride, width, height, bytesPerPixel;
    std::vector<std::uint8_t> frame;  // the server's own copy of the screen
    cpu_set_t allowed;  // the calling thread's cores before
    int readerCpu = -1;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    unsigned long asked = 0, done = 0;
    FrameDamage pending;
    int pendingScale = 1;
    const std::uint8_t* pendingSource = nullptr;
    long long copyNs = 0;
};
