#include "pictures/jpegreader.h"

#include <jerror.h>

#include <cstdint>
#include <new>

#include "pictures/bitmap.h"
#include "platform/binfile.h"

namespace {

constexpr int inputBufferSize = 4096;
// Reported with "Insufficient memory" when the picture's own buffer cannot be had; the library's
// cases are 1 to 5.
constexpr int pictureMemoryCase = 10;

JpegSource* sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegSource*>(cinfo->src); }

void JpegInitSource(j_decompress_ptr cinfo) { sourceOf(cinfo)->startOfFile = TRUE; }

// Never suspends: past the end the library is handed an end-of-image marker after one warning.
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  JpegSource* source = sourceOf(cinfo);
  int count = source->file->read(source->buffer, inputBufferSize);
  if (count <= 0) {
    if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<std::size_t>(count);
  source->startOfFile = FALSE;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegSource* source = sourceOf(cinfo);
  while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
    count -= static_cast<long>(source->pub.bytes_in_buffer);
    JpegFillInputBuffer(cinfo);
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The stream belongs to the caller.
void JpegTermSource(j_decompress_ptr) {}

// More pixels than the cap, or than the whole stream could code. A sequential Huffman scan codes
// every 8 x 8 block of the full-size component in a bit at least; progressive and arithmetic-coded
// files can code blocks in less, so only the cap holds them.
bool pixelsOutOfReach(const jpeg_decompress_struct& cinfo, binfile* file) {
  long long width = cinfo.image_width, height = cinfo.image_height;
  if (width * height > maxPicturePixels) return true;
  if (cinfo.progressive_mode || cinfo.arith_code) return false;
  long long blocks = ((width + 7) / 8) * ((height + 7) / 8);
  return blocks > 8LL * file->getSize();
}

}  // namespace

void JpegBinfileSource(j_decompress_ptr cinfo, binfile* file) {
  if (!cinfo->src) {
    auto* source = static_cast<JpegSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, inputBufferSize * sizeof(JOCTET)));
    cinfo->src = &source->pub;
  }
  JpegSource* source = sourceOf(cinfo);
  source->pub.init_source = JpegInitSource;
  source->pub.fill_input_buffer = JpegFillInputBuffer;
  source->pub.skip_input_data = JpegSkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = JpegTermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->file = file;
}

int ReadJpeg(CBitmap* picture, binfile* file) {
  file->seek(0);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  JpegBinfileSource(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // Refused before the library allocates for the image (a progressive one takes all its
  // coefficients).
  if (pixelsOutOfReach(cinfo, file)) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, pictureMemoryCase);
  cinfo.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&cinfo);

  int components = cinfo.output_components;
  if (components != 1 && components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  long long count = static_cast<long long>(cinfo.output_width) * cinfo.output_height;
  auto* buffer = new (std::nothrow) unsigned char[4 * count]();
  if (!buffer) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, pictureMemoryCase);
  delete[] picture->pixels;
  picture->pixels = buffer;
  picture->width = static_cast<int>(cinfo.output_width);
  picture->height = static_cast<int>(cinfo.output_height);
  picture->pixelCount = static_cast<int>(count);

  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * components, 1);
  auto* out = reinterpret_cast<std::uint32_t*>(buffer);
  bool grey = cinfo.out_color_space == JCS_GRAYSCALE;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, row, 1);
    const JSAMPLE* sample = row[0];
    if (grey) {
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) *out++ = sample[x] * 0x010101u;
    } else {
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x, sample += 3) {
        *out++ = static_cast<std::uint32_t>(sample[0]) << 16 | sample[1] << 8 | sample[2];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}
