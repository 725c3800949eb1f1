// The seventeen level tables as the game holds them: their transcription checked whole by a digest,
// and each table's start, hatch and number of coloured boxes.
#include "game/play/GameScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// SHA-256 of a byte string, as lower-case hex.
std::string sha256(const std::string& text)
{
    // SHA-256's 64 round constants, one for each pass of the round loop below, where round i adds
    // k[i].
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    // The running hash state: each 64-byte block's round result is added back into these eight
    // words, and the final values become the digest.
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> m(text.begin(), text.end());
    // The length in bits is taken before padding, since the padding bytes must not count. For
    // "abc" it is 24.
    const uint64_t bits = uint64_t(m.size()) * 8;
    // Padding is a single 0x80 byte, then zeros until the length is 56 mod 64, then 8 length
    // bytes. "abc" grows from 3 to 4 to 56 to 64 bytes, which is one block. 56 'a's reach 57 after
    // the marker, so the zeros run on to 120 and the length brings it to 128, which is two blocks.
    m.push_back(0x80);
    while (m.size() % 64 != 56)
        m.push_back(0);
    // The bit length goes in big-endian, most significant byte first (shift 56 down to 0).
    for (int i = 7; i >= 0; --i)
        m.push_back(uint8_t(bits >> (8 * i)));
    // Every call below passes a shift between 2 and 25, so neither shift here reaches 32.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    // After padding the size is a whole multiple of 64, so every block is complete.
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[64];
        // The first 16 schedule words are the block's bytes read four at a time, big-endian.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(m[block + 4 * i]) << 24 | uint32_t(m[block + 4 * i + 1]) << 16 |
                   uint32_t(m[block + 4 * i + 2]) << 8 | uint32_t(m[block + 4 * i + 3]);
        // The schedule is extended to 64 words, each built from four earlier ones. All sums wrap
        // modulo 2^32 through uint32_t arithmetic.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Each of the 64 rounds mixes one schedule word and one constant into the eight working
        // variables, then shifts them down one place.
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the round output to the previous state, not replacing it, chains each block onto
        // the blocks before it.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string hex;
    for (uint32_t v : h) {
        char part[9];
        // "%08x" keeps leading zeros, so each word gives 8 characters and the digest is always 64.
        std::snprintf(part, sizeof part, "%08x", v);
        hex += part;
    }
    return hex;
}

TEST(Sha256, KnownDigests)
{
    // The empty input is still padded to one full block.
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding.
    EXPECT_EQ(sha256(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

TEST(LevelTables, TranscriptionDigest)
{
    // One line a table: its 88 cells row by row, in decimal, single spaces, ended by a newline.
    std::string text;
    // Changing any cell, its row order or the number of tables changes the text, and so the
    // digest.
    for (const auto& table : GameScene::LEVEL_GRIDS) {
        std::string line;
        for (const auto& row : table)
            for (int32_t cell : row)
                line += (line.empty() ? "" : " ") + std::to_string(cell);
        text += line + "\n";
    }
    EXPECT_EQ(sha256(text), "4f6ac59d18bec5c74ff6e3c2ad08d2b75b3ad75e7263bbea967d4451b85285b2");
}

TEST(LevelTables, OneStartOneHatchAndTheBoxesToDeliver)
{
    // One expected count per table, by index. A TABLE_COUNT above 17 would leave the extra entries
    // zero.
    const int expectedBoxes[GameScene::TABLE_COUNT] = {1, 2, 3, 4, 10, 8, 7, 11, 11, 7, 9, 11, 7, 8, 4, 5, 6};
    for (int t = 0; t < GameScene::TABLE_COUNT; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        int starts = 0, hatches = 0, coloured = 0, teleports = 0;
        for (const auto& row : GameScene::LEVEL_GRIDS[t])
            for (int32_t cell : row) {
                // Each comparison is a bool, so it adds 0 or 1.
                starts += cell == GameScene::PLAYER_START;
                hatches += cell == GameScene::HATCH;
                // Coloured boxes are counted as the closed range of ids from BOX_CHOCLAT to
                // BOX_PINK.
                coloured += cell >= GameScene::BOX_CHOCLAT && cell <= GameScene::BOX_PINK;
                teleports += cell == GameScene::TELEPORT;
            }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(hatches, 1);
        EXPECT_EQ(coloured, expectedBoxes[t]);
        // Only table 14 has teleports, and it has exactly two.
        EXPECT_EQ(teleports, t == 14 ? 2 : 0);
    }
}

TEST(LevelTables, SheetsInLoadOrder)
{
    const char* const expected[] = {"game0", "game1", "game2",   "game3",   "game4",  "game5",
                                    "game6", "game7", "player0", "player1", "player2"};
    // EXPECT_STREQ compares the text, not the pointers.
    for (int i = 0; i < GameScene::ATLAS_COUNT; ++i)
        EXPECT_STREQ(GameScene::ATLAS_NAMES[i], expected[i]);
}

} // namespace
