// Deflates one entry on several threads into a single zlib stream: the input is cut into blocks, each compressed
// alone with the 32 KiB before it as its dictionary, and the raw blocks are joined behind one zlib header.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ParallelDeflater {
public:
    static constexpr size_t kDefaultBlockSize = 1 << 20;

    // level 1..9; threads 0 means one per core, at most 64. With one thread every block is compressed on the
    // caller's thread.
    // The output depends on the level and the block size only, never on the number of threads.
    ParallelDeflater(int level, unsigned threads, size_t blockSize = kDefaultBlockSize);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Fills buffer with exactly count more bytes of the entry, or raises.
    using ReadFunction = std::function<void(uint8_t* buffer, size_t count)>;
    // Takes the next bytes of the stream, in order, and how many input bytes they stand for so far.
    using WriteFunction = std::function<void(const uint8_t* data, size_t count, uint64_t inputDone)>;

    // Compresses size bytes pulled through read into one zlib stream handed to write. Raises Exception when
    // compression fails; exceptions of read and write pass through. Only the caller's thread calls read and write.
    void Compress(uint64_t size, const ReadFunction& read, const WriteFunction& write);

    unsigned Threads() const { return threads_; }

private:
    struct Job;
    void Work();
    void Submit(const std::shared_ptr<Job>& job);
    void Abandon();

    int level_;
    unsigned threads_;
    size_t blockSize_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
};
