// Property lists read through the engine's reader against libplist's own parse of the same bytes:
// arrays of 64,000 and of 1,000,000 integers, binary and XML, and for the binary form also one
// integer referenced 1,000,000 times (a standard writer shares equal values). The reader's time
// holds its check of the bytes, libplist's parse, the conversion into the engine's values and the
// freeing of both; libplist's holds its parse and its free. Rounds alternate the two, so a busy
// machine slows both alike; each line gives the medians and their ratio. KILN_BENCH_ROUNDS sets the
// rounds (9).
#include "kiln/core/PropertyList.h"

#include "tests/support/core/PropertyListFixtures.h"

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Input {
    std::string name;
    std::string bytes;
    size_t elements;
};

// An array of count integers, each its own object (0 to count-1) or all one shared object.
kiln::test::BinaryList integers(size_t count, bool shared, size_t& top)
{
    kiln::test::BinaryList list;
    std::vector<uint64_t> references(count);
    const size_t one = shared ? list.integer(7) : 0;
    for (size_t i = 0; i < count; ++i)
        references[i] = shared ? one : list.integer(static_cast<int64_t>(i));
    top = list.array(std::move(references));
    return list;
}

} // namespace

int main()
{
    const char* roundsText = getenv("KILN_BENCH_ROUNDS");
    const int rounds = roundsText && atoi(roundsText) > 0 ? atoi(roundsText) : 9;

    std::vector<Input> inputs;
    for (size_t count : {size_t(64000), size_t(1000000)}) {
        size_t top = 0;
        const kiln::test::BinaryList list = integers(count, false, top);
        const std::string n = std::to_string(count);
        inputs.push_back({"binary, " + n + " integers", list.bytes(top), count});
        inputs.push_back({"XML, " + n + " integers", list.xml(top), count});
    }
    {
        size_t top = 0;
        inputs.push_back(
            {"binary, one integer referenced 1000000 times", integers(1000000, true, top).bytes(top), 1000000});
    }

    std::printf("%-46s %12s %12s %8s  (%d rounds, medians)\n", "input", "reader ms", "libplist ms", "ratio", rounds);
    for (const Input& input : inputs) {
        kiln::Data data;
        data.copy(reinterpret_cast<const unsigned char*>(input.bytes.data()),
                  static_cast<std::int64_t>(input.bytes.size()));
        std::vector<double> reader, library;
        for (int round = 0; round < rounds; ++round) {
            Clock::time_point start = Clock::now();
            {
                const char* fault = nullptr;
                const kiln::ValueVector values = kiln::valueVectorFromPropertyList(data, &fault);
                if (fault || values.size() != input.elements) {
                    std::fprintf(stderr, "%s: read %zu elements (%s)\n", input.name.c_str(), values.size(),
                                 fault ? fault : "no fault");
                    return 1;
                }
            }
            reader.push_back(millisecondsSince(start));

            start = Clock::now();
            plist_t root = nullptr;
            plist_from_memory(input.bytes.data(), static_cast<uint32_t>(input.bytes.size()), &root);
            if (!root || plist_array_get_size(root) != input.elements) {
                std::fprintf(stderr, "%s: libplist did not parse it\n", input.name.c_str());
                return 1;
            }
            plist_free(root);
            library.push_back(millisecondsSince(start));
        }
        const double r = median(reader), l = median(library);
        std::printf("%-46s %12.2f %12.2f %8.2f\n", input.name.c_str(), r, l, r / l);
    }
    return 0;
}
