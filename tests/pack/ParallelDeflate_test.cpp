// The block-parallel deflater: one valid zlib stream for every size around block edges, the same bytes whatever the
// number of threads, the header zlib itself writes for the level, a size close to one-stream zlib, and failures of
// the caller's read and write passed through without wedging the workers.
#include "ParallelDeflate.h"

#include "SessionBytes.h"
#include "base/Error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Text-like bytes with repeats at every distance up to a few hundred KiB, so that a block compressed without the
// window before it loses visibly.
Bytes Compressible(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"movie ", "frame ",  "stage ",   "cast ",   "script ",
                                         "sound ", "window ", "palette ", "cursor ", "timer "};
    Bytes bytes;
    bytes.reserve(size);
    // The seed is scrambled before use so that nearby seeds start far apart; next keeps only the
    // upper 16 bits of each linear congruential step, so it yields 0..65535.
    uint32_t state = seed * 2654435761u + 7;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    while (bytes.size() < size) {
        // Once 4096 bytes exist, one step in four copies 16..215 earlier bytes from at most 30000
        // back. For example, at size 5000 the source is 1..4999 bytes back. The copy may run into
        // bytes it has just appended, like a deflate match longer than its distance.
        if (bytes.size() > 4096 && next() % 4 == 0) {
            const size_t length = 16 + next() % 200;
            const size_t from = bytes.size() - 1 - next() % std::min<size_t>(bytes.size() - 1, 30000);
            for (size_t i = 0; i < length && bytes.size() < size; ++i)
                bytes.push_back(bytes[from + i]);
        } else {
            // Otherwise the step appends one word followed by 0..5 random bytes, which keep the
            // text from repeating exactly.
            for (const char* c = kWords[next() % 10]; *c && bytes.size() < size; ++c)
                bytes.push_back(static_cast<uint8_t>(*c));
            for (uint32_t n = next() % 6; n > 0 && bytes.size() < size; --n)
                bytes.push_back(static_cast<uint8_t>(next()));
        }
    }
    return bytes;
}

// Runs one Compress over input, handing out bytes strictly in order through the read callback and
// gathering every written chunk. It checks that the reported progress never falls back and never
// passes what has been read.
Bytes Deflate(ParallelDeflater& deflater, const Bytes& input) {
    Bytes output;
    size_t at = 0;
    uint64_t lastDone = 0;
    deflater.Compress(
        input.size(),
        [&](uint8_t* buffer, size_t count) {
            // ASSERT works here only because the lambda returns void; it also stops the copy if
            // the deflater asks for more than the entry holds.
            ASSERT_LE(at + count, input.size()) << "read past the entry";
            std::copy(input.begin() + static_cast<ptrdiff_t>(at), input.begin() + static_cast<ptrdiff_t>(at + count),
                      buffer);
            at += count;
        },
        [&](const uint8_t* data, size_t count, uint64_t done) {
            EXPECT_GE(done, lastDone) << "progress went back";
            EXPECT_LE(done, at) << "progress ahead of what was read";
            lastDone = done;
            output.insert(output.end(), data, data + count);
        });
    // After Compress returns, the whole entry must have been read and the progress must reach its
    // full size.
    EXPECT_EQ(at, input.size());
    EXPECT_EQ(lastDone, input.size());
    return output;
}

// The buffer holds one byte more than expected, so one extra byte of output shows up as a size
// mismatch in the caller's comparison.
Bytes Inflate(const Bytes& stream, size_t size) {
    Bytes output(size + 1);
    uLongf outputSize = static_cast<uLongf>(output.size());
    uLong consumed = static_cast<uLong>(stream.size());
    EXPECT_EQ(uncompress2(output.data(), &outputSize, stream.data(), &consumed), Z_OK) << "not one zlib stream";
    // A shorter consumed count means the stream ended early and bytes trail it.
    EXPECT_EQ(consumed, stream.size()) << "bytes after the zlib stream";
    output.resize(outputSize);
    return output;
}

// This is the reference: plain single-call zlib at the same level.
Bytes OneStream(const Bytes& input, int level) {
    Bytes output(compressBound(static_cast<uLong>(input.size())));
    uLongf size = static_cast<uLongf>(output.size());
    EXPECT_EQ(compress2(output.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
    output.resize(size);
    return output;
}

constexpr size_t kBlock = 40000; // odd on purpose: block edges fall inside deflate's own blocks and matches

TEST(ParallelDeflate, EverySizeAroundBlockEdgesInflatesToItsInputWithTheSameBytesOnAnyNumberOfThreads) {
    // The three deflaters differ only in their thread count, so their output must match byte for
    // byte.
    ParallelDeflater one(9, 1, kBlock);
    ParallelDeflater two(9, 2, kBlock);
    ParallelDeflater five(9, 5, kBlock);
    // The sizes cover empty, tiny, one below, at and one above a single and a double block edge,
    // and 7 full blocks plus a 12345-byte tail (292345 bytes).
    const std::vector<size_t> sizes = {
        0, 1, 109, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + 1, 7 * kBlock + 12345};
    for (const size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Bytes input = Compressible(size, static_cast<uint32_t>(size));
        const Bytes stream = Deflate(one, input);
        EXPECT_EQ(Inflate(stream, size), input);
        EXPECT_EQ(Deflate(two, input), stream);
        EXPECT_EQ(Deflate(five, input), stream);
    }
}

TEST(ParallelDeflate, WritesZlibsOwnHeaderForEachLevelAndStaysWithinOnePercentOfOneStream) {
    // This gives 786449 bytes: 12 full 65536-byte blocks plus a 17-byte tail.
    const Bytes input = Compressible(12 * 65536 + 17, 3);
    for (const int level : {1, 2, 5, 6, 7, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ParallelDeflater deflater(level, 2, 65536);
        const Bytes stream = Deflate(deflater, input);
        const Bytes reference = OneStream(input, level);
        ASSERT_GE(stream.size(), 2u);
        // zlib's second header byte carries its level flags, so each level must reproduce the
        // header zlib writes for that level.
        EXPECT_EQ(stream[0], reference[0]);
        EXPECT_EQ(stream[1], reference[1]);
        EXPECT_EQ(Inflate(stream, input.size()), input);
        EXPECT_LE(static_cast<double>(stream.size()), 1.01 * static_cast<double>(reference.size()))
            << "blocks lose the window before them";
    }
}

TEST(ParallelDeflate, RefusesLevelsOutsideOneToNine) {
    for (const int level : {0, -1, 10})
        EXPECT_THROW(ParallelDeflater(level, 1), Exception) << level;
}

TEST(ParallelDeflate, FailuresOfReadAndWritePassThroughAndTheNextEntryStillCompresses) {
    const Bytes input = Compressible(20 * kBlock, 4);
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ParallelDeflater deflater(6, threads, kBlock);
        size_t reads = 0;
        EXPECT_THROW(deflater.Compress(
                         input.size(),
                         [&](uint8_t*, size_t) {
                             // The fifth read throws in the middle of the entry, while other
                             // blocks may already be in flight on the workers.
                             if (++reads == 5)
                                 throw std::runtime_error("read failed");
                         },
                         [](const uint8_t*, size_t, uint64_t) {}),
                     std::runtime_error);
        size_t writes = 0;
        EXPECT_THROW(deflater.Compress(
                         input.size(), [](uint8_t*, size_t) {},
                         [&](const uint8_t*, size_t, uint64_t) {
                             if (++writes == 3)
                                 throw std::runtime_error("write failed");
                         }),
                     std::runtime_error);
        // The same deflater, after two aborted entries, must still produce a stream that inflates
        // correctly.
        EXPECT_EQ(Inflate(Deflate(deflater, input), input.size()), input);
    }
}

} // namespace
