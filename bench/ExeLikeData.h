// Executable-like bytes generated on demand, the same in every run: what the benchmarks pack and extract.
#pragma once

#include "archive/FileSystem.h"
#include "base/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// splitmix64: small, fast and the same everywhere, so every run packs the same bytes.
class Rng {
public:
    // The same seed always yields the same sequence; ExeLikeData relies on this to replay its
    // output from the start.
    explicit Rng(uint64_t seed) : state_(seed) {}
    // Each call advances the state by a fixed step and scrambles the new value with two
    // xor-shift-multiply rounds and a final xor-shift, so consecutive states give unrelated
    // outputs.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Maps the top 32 bits onto [0, n) by multiplying and keeping the high half, with no division:
    // a high half of 0x80000000 with n = 10 gives (0x80000000 * 10) >> 32 = 5. n = 0 always gives
    // 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
    uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

private:
    uint64_t state_;
};

// Executable-like bytes produced on demand: x86 functions (prologues, calls with real relative targets, stack
// accesses), string tables, pointer tables, zero padding, packed resources, and near-copies of recent output.
// The mix compresses about 2.5 : 1 at zlib level 9. Only a small history window is ever held.
class ExeLikeData : public IReadStream {
public:
    // Restart builds the first state, so a new object and a rewound one produce identical bytes.
    explicit ExeLikeData(uint64_t size) : size_(size) { Restart(); }

    uint64_t Size() override { return size_; }

    // Generation only runs forward: a backward seek replays from byte 0, and a forward one
    // generates and discards the bytes in between, 4096 at a time, so the cost grows with the
    // target position. A position past Size stops at Size.
    void Seek(uint64_t position) override {
        if (position < position_)
            Restart();
        uint8_t scratch[4096];
        while (position_ < position && position_ < size_)
            Read(scratch, static_cast<size_t>(std::min<uint64_t>(sizeof scratch, position - position_)));
    }

    // Returns fewer than count bytes only at the end of the data, and 0 once there.
    size_t Read(void* buffer, size_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < count && position_ < size_) {
            if (pieceAt_ == piece_.size())
                NextPiece();
            // The smallest of what the caller still wants, what remains of the piece and what
            // remains of the data, so a piece straddling the end is cut at size_.
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>({count - done, piece_.size() - pieceAt_, size_ - position_}));
            std::memcpy(out + done, piece_.data() + pieceAt_, n);
            pieceAt_ += n;
            position_ += n;
            done += n;
        }
        return done;
    }

private:
    static constexpr size_t kHistory = 32 * 1024;
    static constexpr uint32_t kImageBase = 0x401000;

    // Every table is drawn right after seeding, in a fixed order, so every run gets the same call
    // targets, import slots and constants. Function targets are 16-byte aligned and below
    // kImageBase + 0x200000; constants cycle by index modulo 3 between a value in
    // 0x690000..0x69FFFF, one below 256 and one below 65536.
    void Restart() {
        rng_ = Rng(0x6A4A61A3u);
        position_ = 0;
        produced_ = 0;
        piece_.clear();
        pieceAt_ = 0;
        history_.assign(kHistory, 0);
        functions_.clear();
        imports_.clear();
        constants_.clear();
        for (int i = 0; i < 600; ++i)
            functions_.push_back(kImageBase + rng_.Below(0x20000) * 16);
        for (int i = 0; i < 80; ++i)
            imports_.push_back(0x6A1000 + 4 * static_cast<uint32_t>(i));
        for (int i = 0; i < 300; ++i)
            constants_.push_back(i % 3 == 0 ? 0x690000 + rng_.Below(0x10000) : rng_.Below(i % 3 == 1 ? 256 : 65536));
    }

    void Emit(uint8_t b) { piece_.push_back(b); }
    void Emit32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Emit(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Address the next emitted byte will have: kImageBase plus every byte of earlier pieces plus
    // what the current piece holds so far.
    uint32_t Pc() const { return kImageBase + static_cast<uint32_t>(produced_ + piece_.size()); }
    template <class T> const T& Pick(const std::vector<T>& pool) {
        return pool[rng_.Below(static_cast<uint32_t>(pool.size()))];
    }

    void NextPiece() {
        // The previous piece joins the history that near-copies draw from.
        for (uint8_t b : piece_)
            history_[historyAt_++ % kHistory] = b;
        // produced_ must grow before piece_ is cleared, so that Pc stays continuous across pieces.
        produced_ += piece_.size();
        piece_.clear();
        pieceAt_ = 0;

        // Out of 100: 58 functions, 9 string tables, 5 pointer tables, 5 zero runs, 2 noise runs
        // and 21 near-copies.
        const uint32_t kind = rng_.Below(100);
        if (kind < 58)
            Function();
        else if (kind < 67)
            Strings();
        else if (kind < 72)
            PointerTable();
        else if (kind < 77)
            Zeros();
        else if (kind < 79)
            Noise();
        else
            NearCopy();
    }

    // A body of 8 to 67 instructions between a fixed prologue, an optional stack reservation and
    // an optional three-byte save, then the same three bytes in reverse order, the epilogue and a
    // return; padding reaches the next 16-byte address, so functions start aligned like the
    // targets in functions_.
    void Function() {
        Emit(0x55), Emit(0x8B), Emit(0xEC);
        if (rng_.Below(3) != 0)
            Emit(0x83), Emit(0xEC), Emit(static_cast<uint8_t>(4 * (1 + rng_.Below(16))));
        const bool saves = rng_.Below(2) != 0;
        if (saves)
            Emit(0x53), Emit(0x56), Emit(0x57);
        const uint32_t count = 8 + rng_.Below(60);
        for (uint32_t i = 0; i < count; ++i)
            Instruction();
        if (saves)
            Emit(0x5F), Emit(0x5E), Emit(0x5B);
        Emit(0x8B), Emit(0xE5), Emit(0x5D);
        if (rng_.Below(3) == 0)
            Emit(0xC2), Emit(static_cast<uint8_t>(4 * (1 + rng_.Below(4)))), Emit(0);
        else
            Emit(0xC3);
        // kImageBase is a multiple of 16, so this also aligns the offset within the output.
        while (Pc() % 16 != 0)
            Emit(0xCC);
    }

    void Instruction() {
        // Usually one of the first four register numbers, one time in eight any of the eight, so
        // the same few encodings recur.
        const uint8_t reg = static_cast<uint8_t>(rng_.Below(8) == 0 ? rng_.Below(8) : rng_.Below(4));
        // Read as a signed byte, a frame offset from -4 down to -48 in steps of 4: Below = 0 gives
        // 0x100 - 4 = 0xFC.
        const uint8_t local = static_cast<uint8_t>(0x100 - 4 * (1 + rng_.Below(12)));
        // Below(20) gives 0 to 19; cases listed twice come twice as often, and default takes only
        // 19.
        switch (rng_.Below(20)) {
        case 0:
        case 1:
            Emit(0x8B), Emit(static_cast<uint8_t>(0x45 | reg << 3)), Emit(local);
            break;
        case 2:
        case 3:
            Emit(0x89), Emit(static_cast<uint8_t>(0x45 | reg << 3)), Emit(local);
            break;
        case 4:
            Emit(0x8B), Emit(static_cast<uint8_t>(0x40 | reg << 3 | rng_.Below(4))),
                Emit(static_cast<uint8_t>(4 * rng_.Below(16)));
            break;
        case 5:
            Emit(static_cast<uint8_t>(0x50 + reg));
            break;
        case 6:
            Emit(0x68), Emit32(Pick(constants_));
            break;
        case 7:
            Emit(0x6A), Emit(static_cast<uint8_t>(rng_.Below(16)));
            break;
        case 8:
        case 9: {
            const uint32_t target = Pick(functions_);
            // The comma operator emits the opcode before Pc is read, so Pc() is the field's own
            // address and the displacement counts from the field's end: a call at 0x401100 to
            // 0x402000 stores 0x402000 - 0x401105 = 0xEFB.
            Emit(0xE8), Emit32(target - (Pc() + 4));
            break;
        }
        case 10:
            Emit(0xFF), Emit(0x15), Emit32(Pick(imports_));
            break;
        case 11:
            Emit(0x85), Emit(0xC0), Emit(rng_.Below(2) ? 0x74 : 0x75), Emit(static_cast<uint8_t>(2 + rng_.Below(40)));
            break;
        case 12:
            Emit(0x83), Emit(static_cast<uint8_t>(0xF8 + reg)), Emit(static_cast<uint8_t>(rng_.Below(32)));
            break;
        case 13:
            Emit(0x83), Emit(0xC4), Emit(static_cast<uint8_t>(4 * (1 + rng_.Below(6))));
            break;
        case 14:
            Emit(0x33), Emit(static_cast<uint8_t>(0xC0 | reg << 3 | reg));
            break;
        case 15:
            Emit(0x8D), Emit(static_cast<uint8_t>(0x45 | reg << 3)), Emit(local);
            break;
        case 16:
            Emit(static_cast<uint8_t>(0xB8 + reg)), Emit32(Pick(constants_));
            break;
        case 17:
            Emit(0x8B), Emit(static_cast<uint8_t>(0xC0 | reg << 3 | rng_.Below(8)));
            break;
        case 18:
            // An offset from -0x200 to 0x1FF, wrapping to two's complement in the 32-bit field.
            Emit(0xE9), Emit32(static_cast<uint32_t>(rng_.Below(0x400)) - 0x200);
            break;
        default:
            Emit(0x0F), Emit(static_cast<uint8_t>(0x84 + rng_.Below(2))), Emit32(rng_.Below(0x300));
            break;
        }
    }

    // Between 8 and 47 NUL-terminated strings, each one to three listed words run together, one in
    // four ending in an extra capital letter.
    void Strings() {
        static const char* const kWords[] = {"Window", "Sound", "Movie",  "Frame",   "Cursor", "Palette",
                                             "Stage",  "Cast",  "Script", "Create",  "Get",    "Set",
                                             "Load",   "Free",  "Handle", "Message", "Timer",  "Device",
                                             "Buffer", "Text",  "Color",  "Error"};
        const uint32_t count = 8 + rng_.Below(40);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t words = 1 + rng_.Below(3);
            for (uint32_t w = 0; w < words; ++w)
                for (const char* c = kWords[rng_.Below(sizeof kWords / sizeof *kWords)]; *c; ++c)
                    Emit(static_cast<uint8_t>(*c));
            if (rng_.Below(4) == 0)
                Emit(static_cast<uint8_t>('A' + rng_.Below(26)));
            Emit(0);
        }
    }

    // 16 to 115 ascending 4-byte addresses after a chosen function target, each 16 to 384 beyond
    // the last.
    void PointerTable() {
        uint32_t address = Pick(functions_) & ~0xFu;
        const uint32_t count = 16 + rng_.Below(100);
        for (uint32_t i = 0; i < count; ++i) {
            address += 16 * (1 + rng_.Below(24));
            Emit32(address);
        }
    }

    // piece_ is empty here, so this emits 32 to 511 zero bytes.
    void Zeros() { piece_.resize(32 + rng_.Below(480), 0); }

    // 256 to 1279 uniform random bytes, the part that hardly compresses.
    void Noise() {
        const uint32_t count = 256 + rng_.Below(1024);
        for (uint32_t i = 0; i < count; ++i)
            Emit(rng_.Byte());
    }

    // Until a full window has been produced the ring still holds its initial zeros, so a function
    // is produced instead.
    void NearCopy() {
        if (produced_ < kHistory) {
            Function();
            return;
        }
        const uint32_t length = 64 + rng_.Below(900);
        // historyAt_ % kHistory is the oldest byte in the ring; starting at most kHistory - length
        // past it keeps the copy inside the last kHistory bytes, and a length of at most 963 keeps
        // that bound positive.
        size_t from = historyAt_ + rng_.Below(static_cast<uint32_t>(kHistory - length));
        for (uint32_t i = 0; i < length; ++i)
            Emit(rng_.Below(45) == 0 ? rng_.Byte() : history_[from++ % kHistory]);
    }

    uint64_t size_;
    uint64_t position_ = 0;
    uint64_t produced_ = 0; // bytes of the pieces before the current one
    Rng rng_{0};
    std::vector<uint8_t> piece_;
    size_t pieceAt_ = 0;
    // Ring of the last kHistory bytes of finished pieces.
    std::vector<uint8_t> history_;
    // Total bytes ever written to the ring, reduced modulo kHistory only where used.
    size_t historyAt_ = 0;
    std::vector<uint32_t> functions_, imports_, constants_;
};

// The generated bytes of that size as a plain file, for another tool or a packer to be timed on.
inline void WriteExeLikeFile(uint64_t size, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw Exception("Cannot create file " + path);
    ExeLikeData data(size);
    std::vector<uint8_t> buffer(1 << 20);
    bool written = true;
    // Reads until Read returns 0, that is exactly size bytes. fwrite is evaluated first, so
    // writing continues after a failure while the failure stays remembered.
    while (size_t n = data.Read(buffer.data(), buffer.size()))
        written = std::fwrite(buffer.data(), 1, n, out) == n && written;
    // The file is closed before the error is thrown, even when a write failed.
    if (std::fclose(out) != 0 || !written)
        throw Exception("Cannot write " + path);
}

} // namespace bench
