// Blocks end byte-aligned (sync flush) so their raw deflate data can be concatenated; only the last one ends the
// stream. Priming each block with the previous 32 KiB keeps matches across block edges, so the stream is nearly as
// small as a single-threaded one. The checksum is joined from the blocks' own with adler32_combine.
#include "ParallelDeflate.h"

#include "base/Error.h"

#include <zlib.h>

#include <algorithm>
#include <exception>

namespace {

constexpr size_t kWindow = 32768;
constexpr unsigned kMaxThreads = 64;

// One raw deflate state, reset for every block rather than rebuilt.
class BlockCompressor {
public:
    explicit BlockCompressor(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception("Cannot start compression: out of memory");
    }
    ~BlockCompressor() { deflateEnd(&stream_); }
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    void Compress(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* data, size_t length, bool last,
                  std::vector<uint8_t>& output) {
        if (deflateReset(&stream_) != Z_OK)
            throw Exception("Compression failed");
        if (dictionaryLength > 0 &&
            deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionaryLength)) != Z_OK)
            throw Exception("Compression failed");
        output.resize(deflateBound(&stream_, static_cast<uLong>(length)) + 16);
        stream_.next_in = const_cast<uint8_t*>(data);
        stream_.avail_in = static_cast<uInt>(length);
        stream_.next_out = output.data();
        stream_.avail_out = static_cast<uInt>(output.size());
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        // A flush is complete when deflate leaves output space unused (or, finishing, ends the stream).
        for (;;) {
            const int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR)
                throw Exception("Compression failed");
            if (last ? result == Z_STREAM_END : stream_.avail_out > 0)
                break;
            const size_t used = output.size() - stream_.avail_out;
            output.resize(output.size() * 2);
            stream_.next_out = output.data() + used;
            stream_.avail_out = static_cast<uInt>(output.size() - used);
        }
        output.resize(output.size() - stream_.avail_out);
    }

private:
    z_stream stream_{};
};

// The two zlib header bytes deflate itself would write for this level and the default window.
void ZlibHeader(int level, uint8_t header[2]) {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned value = 0x7800u | levelFlags << 6;
    value += 31 - value % 31;
    header[0] = static_cast<uint8_t>(value >> 8);
    header[1] = static_cast<uint8_t>(value);
}

} // namespace

// data holds the dictionary (up to 32 KiB of the input before the block), then the block itself.
struct ParallelDeflater::Job {
    std::vector<uint8_t> data;
    size_t dictionaryLength = 0;
    bool last = false;
    std::vector<uint8_t> output;
    uLong adler = 0;
    bool done = false;
    std::exception_ptr error;

    size_t BlockLength() const { return data.size() - dictionaryLength; }
    void Run(BlockCompressor& compressor) {
        try {
            const uint8_t* block = data.data() + dictionaryLength;
            compressor.Compress(data.data(), dictionaryLength, block, BlockLength(), last, output);
            adler = adler32(adler32(0, nullptr, 0), block, static_cast<uInt>(BlockLength()));
        } catch (...) {
            error = std::current_exception();
        }
    }
};

ParallelDeflater::ParallelDeflater(int level, unsigned threads, size_t blockSize)
    : level_(level), threads_(threads), blockSize_(std::max(blockSize, kWindow)) {
    if (level < 1 || level > 9)
        throw Exception("Compression level must be 1 to 9");
    // Each thread keeps two blocks in flight, so the count is bounded to bound memory on very large machines.
    if (threads_ == 0)
        threads_ = std::max(1u, std::thread::hardware_concurrency());
    threads_ = std::min(threads_, kMaxThreads);
    if (threads_ > 1) {
        try {
            for (unsigned i = 0; i < threads_; ++i)
                workers_.emplace_back(&ParallelDeflater::Work, this);
        } catch (...) {
            // A system that will not start more threads gets fewer workers, not a failed build.
            if (workers_.empty())
                threads_ = 1;
        }
    }
}

ParallelDeflater::~ParallelDeflater() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ParallelDeflater::Work() {
    std::unique_ptr<BlockCompressor> compressor;
    std::exception_ptr startError;
    try {
        compressor = std::make_unique<BlockCompressor>(level_);
    } catch (...) {
        startError = std::current_exception();
    }
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        if (compressor)
            job->Run(*compressor);
        else
            job->error = startError;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
        }
        jobDone_.notify_all();
    }
}

void ParallelDeflater::Submit(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(job);
    }
    workReady_.notify_one();
}

// Blocks not yet started are dropped; those being compressed finish into jobs nobody waits for.
void ParallelDeflater::Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void ParallelDeflater::Compress(uint64_t size, const ReadFunction& read, const WriteFunction& write) {
    uint8_t header[2];
    ZlibHeader(level_, header);
    write(header, sizeof header, 0);

    std::unique_ptr<BlockCompressor> own;
    if (workers_.empty())
        own = std::make_unique<BlockCompressor>(level_);
    // Enough blocks ahead that no worker waits while the caller writes one out, few enough to bound memory.
    const size_t ahead = workers_.empty() ? 1 : 2 * workers_.size();

    std::deque<std::shared_ptr<Job>> inFlight;
    std::vector<uint8_t> previousTail;
    uint64_t remaining = size;
    uint64_t done = 0;
    bool allRead = false;
    uLong adler = adler32(0, nullptr, 0);
    try {
        while (!allRead || !inFlight.empty()) {
            while (!allRead && inFlight.size() < ahead) {
                auto job = std::make_shared<Job>();
                const size_t length = static_cast<size_t>(std::min<uint64_t>(remaining, blockSize_));
                job->dictionaryLength = previousTail.size();
                job->data.resize(previousTail.size() + length);
                std::copy(previousTail.begin(), previousTail.end(), job->data.begin());
                read(job->data.data() + previousTail.size(), length);
                remaining -= length;
                allRead = remaining == 0;
                job->last = allRead;
                const size_t tail = std::min(length, kWindow);
                previousTail.assign(job->data.end() - static_cast<ptrdiff_t>(tail), job->data.end());
                inFlight.push_back(job);
                if (own)
                    job->Run(*own);
                else
                    Submit(job);
            }
            std::shared_ptr<Job> job = std::move(inFlight.front());
            inFlight.pop_front();
            if (!own) {
                std::unique_lock<std::mutex> lock(mutex_);
                jobDone_.wait(lock, [&] { return job->done; });
            }
            if (job->error)
                std::rethrow_exception(job->error);
            done += job->BlockLength();
            adler = adler32_combine(adler, job->adler, static_cast<z_off_t>(job->BlockLength()));
            write(job->output.data(), job->output.size(), done);
        }
    } catch (...) {
        Abandon();
        throw;
    }

    const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    write(trailer, sizeof trailer, done);
}
