// Picture input and processing: ReadGif against giflib's DGifSlurp on the same files, ReadGif on a
// picture whose data ends early, ReadJpeg against a plain libjpeg decode of the same bytes, resize
// and the 32-to-8 depth conversion.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pictures/bitmap.h"
#include "pictures/fixtures.h"
#include "pictures/gifreader.h"
#include "pictures/jpegreader.h"
#include "platform/binfile.h"
#include "platform/binfilecache.h"
#include "support/tempdir.h"

namespace {

// A read-only stream over bytes held elsewhere, so that no copy or bookkeeping enters the timings.
class MemoryFile : public binfile {
 public:
  // Keeps a reference to the vector and a copy of its size, so the vector must outlive the stream
  // and must not change length meanwhile.
  explicit MemoryFile(const std::vector<unsigned char>& contents) : bytes(contents) {
    flags = readable | seekable;
    size = static_cast<int>(bytes.size());
  }
  // Gives fewer bytes than asked for near the end and 0 at the end. With 10 bytes and position 8,
  // a read of 4 returns 2 and the next returns 0.
  int read(void* buffer, int length) override {
    int count = std::min(length, size - position);
    if (count <= 0) return 0;
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    return count;
  }
  // Targets outside the data are clamped to its ends, so position stays within 0 to size and read
  // never computes a negative remainder from it.
  int seek(int target) override {
    position = std::clamp(target, 0, size);
    return position;
  }

 private:
  const std::vector<unsigned char>& bytes;
};

// The inputs shared by the benchmarks, encoded once. The directory is declared first, so it is
// ready before the constructor writes into it and is destroyed after the other members.
struct Files {
  TempDir temp;
  std::map<int, std::vector<unsigned char>> gifs;  // by width: 320 x 240 and 512 x 512
  std::map<int, std::string> gifPaths;
  std::vector<unsigned char> jpeg;  // 512 x 512 colour
  // 4096 x 4096 declared, 2000 pixels coded: the rest is padding after the data ends.
  std::vector<unsigned char> cutGif =
      GifBuilder()
          .start(2, 2, 1)
          .colors(std::vector<unsigned char>(12, 7))
          .image(4096, 4096)
          .codes(2, literalCodes(noiseImage(2000, 1, 4).indices, 2, true))
          .data;

  Files() {
    // Each GIF is kept in memory and also written to disk, so the memory and file benchmarks
    // decode identical bytes. The width is the key in both maps and the argument of the GIF
    // benchmarks.
    for (auto [width, height] : {std::pair{320, 240}, {512, 512}}) {
      gifs[width] = giflibEncode(patternImage(width, height, 256));
      gifPaths[width] = temp.write("picture" + std::to_string(width) + ".gif", gifs[width]);
    }
    jpeg = jpegEncode(512, 512, photoSamples(512, 512, 3), {.quality = 85});
  }
};

// Built on the first call. The benchmarks make that call before their timed loops, so encoding the
// pictures does not count.
Files& files() {
  static Files f;
  return f;
}

// To be called after the loop, when the iteration count is final. The rate is in bytes of
// compressed input, not of decoded pixels.
void setBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void readGifFromMemory(benchmark::State& state) {
  // The map's operator[] adds an empty entry for an unknown key, so the argument must be one of
  // the widths stored by Files.
  const auto& bytes = files().gifs[static_cast<int>(state.range(0))];
  MemoryFile stream(bytes);
  for (auto _ : state) {
    // The previous pass left the position further on, so each pass rewinds before it decodes.
    stream.seek(0);
    CBitmap picture;
    ReadGif(&picture, &stream);
    benchmark::DoNotOptimize(picture.pixels);
  }
  setBytes(state, bytes.size());
}

// The padding of a picture whose data ends early; its one warning goes to /dev/null.
void readGifPastItsData(benchmark::State& state) {
  MemoryFile stream(files().cutGif);
  // A duplicate of standard error is kept so that it can be put back after the loop. The
  // redirection lasts for the whole loop and its cost stays outside the timing.
  int savedErrors = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  for (auto _ : state) {
    stream.seek(0);
    CBitmap picture;
    ReadGif(&picture, &stream);
    benchmark::DoNotOptimize(picture.pixels);
  }
  dup2(savedErrors, 2);
  close(savedErrors);
  close(null);
  // Counts the 4096 x 4096 = 16777216 declared pixels as one byte each. The input size would say
  // little here, since only 2000 pixels are coded.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096 * 4096);
}

void giflibFromMemory(benchmark::State& state) {
  const auto& bytes = files().gifs[static_cast<int>(state.range(0))];
  for (auto _ : state) {
    IndexedImage image = giflibDecode(bytes);
    benchmark::DoNotOptimize(image.indices.data());
  }
  setBytes(state, bytes.size());
}

// From disk as the program reads: through a 64 KB cache over the file stream.
void readGifFromFile(benchmark::State& state) {
  const std::string& path = files().gifPaths[static_cast<int>(state.range(0))];
  for (auto _ : state) {
    // Opening and closing are inside the timing, as they are in giflibFromFile. The cache is
    // closed while the file it reads from still exists.
    sbinfile file;
    file.open(path.c_str(), 0);
    binfilecache cache;
    cache.open(&file, 65536);
    CBitmap picture;
    ReadGif(&picture, &cache);
    cache.close();
    benchmark::DoNotOptimize(picture.pixels);
  }
}

void giflibFromFile(benchmark::State& state) {
  const std::string& path = files().gifPaths[static_cast<int>(state.range(0))];
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    DGifSlurp(gif);
    // The raster belongs to the GIF handle and is freed with it, so it has to be used before
    // DGifCloseFile.
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
  }
}

void readJpeg(benchmark::State& state) {
  MemoryFile stream(files().jpeg);
  for (auto _ : state) {
    CBitmap picture;
    ReadJpeg(&picture, &stream);
    benchmark::DoNotOptimize(picture.pixels);
  }
  setBytes(state, files().jpeg.size());
}

// The same decode with the library's own memory source: same DCT, row buffer and packing.
void plainLibjpeg(benchmark::State& state) {
  const auto& bytes = files().jpeg;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_decompress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set between the two calls on purpose: jpeg_read_header resets the decoding parameters to
    // defaults, and jpeg_start_decompress acts on them. The output sizes used below are valid only
    // after the start.
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    std::size_t count = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[4 * count]());
    // One row of three samples per pixel from the library's image pool, which
    // jpeg_finish_decompress releases, so nothing frees it here.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * 3, 1);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels.get());
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_scanlines(&cinfo, row, 1);
      const JSAMPLE* sample = row[0];
      // Packs red, green and blue into the low 24 bits: samples 200, 100, 50 become 0x00C86432.
      // Stepping by three relies on the fixture being a colour picture.
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x, sample += 3) {
        *out++ = std::uint32_t{sample[0]} << 16 | sample[1] << 8 | sample[2];
      }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.get());
  }
  setBytes(state, bytes.size());
}

// Makes a 32-bit picture with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The
// caller must delete it.
CBitmap* photo(int width, int height) {
  auto samples = photoSamples(width, height, 3);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = std::uint32_t{samples[3 * i]} << 16 | samples[3 * i + 1] << 8 | samples[3 * i + 2];
  }
  return new CBitmap(width, height, 32, pixels.data(), nullptr);
}

void resize(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // resize changes the picture in place, so each pass needs a new one, made with the clock
    // stopped. The delete at the end of the pass is timed.
    state.PauseTiming();
    CBitmap* picture = photo(width, height);
    state.ResumeTiming();
    picture->resize(256, 256);
    benchmark::DoNotOptimize(picture->pixels);
    delete picture;
  }
}

void setDepth8(benchmark::State& state) {
  for (auto _ : state) {
    // As in resize, the picture is used up by the conversion: a second setDepth(8) on it would no
    // longer start from 32 bits.
    state.PauseTiming();
    CBitmap* picture = photo(512, 512);
    state.ResumeTiming();
    picture->setDepth(8);
    benchmark::DoNotOptimize(picture->pixels);
    delete picture;
  }
}

}  // namespace

BENCHMARK(readGifFromMemory)->Arg(320)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(readGifPastItsData)->Unit(benchmark::kMillisecond);
BENCHMARK(giflibFromMemory)->Arg(320)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(readGifFromFile)->Arg(320)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(giflibFromFile)->Arg(320)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(readJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainLibjpeg)->Unit(benchmark::kMicrosecond);
// The first size shrinks both ways. The second shrinks in width, 320 to 256, but grows in height,
// 240 to 256.
BENCHMARK(resize)->Args({512, 512})->Args({320, 240})->Unit(benchmark::kMillisecond);
BENCHMARK(setDepth8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
