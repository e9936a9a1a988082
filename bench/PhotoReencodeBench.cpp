// Contact photos re-encoded as JPEG, side by side with ImageMagick doing the same work in one
// process: 200 photos of 640 x 480 (PNG, TIFF and JPEG in turn). Both use the system's JPEG
// library; mogrify also reads and writes the files, which the program's photos never touch.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converters/contacts/ContactPhoto.h"

namespace fs = std::filesystem;

namespace {

// The photos exist in two matching forms, files on disk for mogrify and bytes in memory for
// ConvertTIFFToJpeg, both built by the first MadePhotos call. Each benchmark handles the full set
// once per iteration and counts photos as items, so the two rates compare directly. main removes
// the photo folder last, when both are done with it.
constexpr int kPhotos = 200;
const char* const kFormats[] = {"png", "tiff", "jpg"};

// files[i] and bytes[i] are the same photo.
struct Photos {
    fs::path folder;
    std::vector<fs::path> files;
    std::vector<std::vector<uint8_t>> bytes;
};

// Made once: three source images (different content per format) copied to 200 files.
const Photos& MadePhotos()
{
    static const Photos photos = [] {
        Photos made;
        made.folder = fs::temp_directory_path() / ("velmoor-photo-bench-" + std::to_string(::getpid()));
        fs::create_directories(made.folder / "source");
        const char* const canvases[] = {"plasma:red-blue", "gradient:green-yellow", "plasma:white-black"};
        for (int f = 0; f < 3; ++f) {
            const fs::path source = made.folder / "source" / (std::string("photo.") + kFormats[f]);
            const std::string command = std::string("convert -seed 7 -size 640x480 ") + canvases[f] + " '" +
                                        source.string() + "'";
            // Both benchmarks need the sources, so a failed convert ends the process instead of
            // leaving a partial set.
            if (std::system(command.c_str()) != 0)
                std::abort();
        }
        for (int i = 0; i < kPhotos; ++i) {
            const std::string format = kFormats[i % 3];
            const fs::path source = made.folder / "source" / ("photo." + format);
            // The number gives each photo its own stem: photo-0.png becomes photo-0.jpg under
            // mogrify and cannot collide with photo-2.jpg.
            made.files.push_back(made.folder / "source" / ("photo-" + std::to_string(i) + "." + format));
            fs::copy_file(source, made.files.back(), fs::copy_options::overwrite_existing);
            std::ifstream file(source, std::ios::binary);
            made.bytes.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return made;
    }();
    return photos;
}

void BM_ConvertTIFFToJpeg(benchmark::State& state)
{
    // Called ahead of the loop, so making the photos is never timed.
    const Photos& photos = MadePhotos();
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& input : photos.bytes) {
            // A new vector per photo, so growing the output is part of the measured cost.
            std::vector<uint8_t> output;
            DraveneMIMEEngineCommon::ConvertTIFFToJpeg(input, output);
            if (output.empty())
                state.SkipWithError("a photo did not convert");
            total += output.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_ConvertTIFFToJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MogrifyToJpeg(benchmark::State& state)
{
    const Photos& photos = MadePhotos();
    const fs::path work = photos.folder / "mogrify";
    for (auto _ : state) {
        state.PauseTiming();
        // copy_file without options fails on an existing target, so the folder left by the
        // previous iteration has to go first.
        fs::remove_all(work);
        fs::create_directories(work);
        std::string command = "cd '" + work.string() + "' && mogrify -format jpg";
        for (const auto& file : photos.files) {
            // mogrify overwrites the inputs that are already .jpg, so it works on copies and the
            // shared files stay as made.
            fs::copy_file(file, work / file.filename());
            command += " " + file.filename().string();
        }
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("mogrify failed");
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
// mogrify runs in a child process, whose CPU time is not the benchmark's own; wall time covers it,
// and the other benchmark uses the same clock.
BENCHMARK(BM_MogrifyToJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintNoGoal("the photos re-encoded beside ImageMagick doing the same work");
    // With an error_code, a failed cleanup does not throw after the results are printed.
    std::error_code ignored;
    fs::remove_all(MadePhotos().folder, ignored);
    return 0;
}
