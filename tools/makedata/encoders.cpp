/*
 * Turns pictures and byte blocks into JPEG, GIF and gzip data in memory. The three encoders share
 * no state: each takes its library through set-up, data and finish, and leaves the result in out.
 * GIF bytes arrive through a callback that appends to out, while the other two copy or trim a
 * finished buffer.
 */
#include "encoders.h"

#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

bool encodeJpeg(const CImage& image, int quality, CBytes& out) {
  jpeg_compress_struct compressor;
  jpeg_error_mgr errors;
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &buffer, &size);
  compressor.image_width = static_cast<JDIMENSION>(image.width());
  compressor.image_height = static_cast<JDIMENSION>(image.height());
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already and resets the coding parameters, so quality, Huffman
  // optimization and density must come after it.
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, TRUE);
  compressor.optimize_coding = TRUE;
  compressor.write_JFIF_header = TRUE;
  compressor.density_unit = 1;
  compressor.X_density = 72;
  compressor.Y_density = 72;
  jpeg_start_compress(&compressor, TRUE);
  std::vector<uint8_t> rgb = image.rgb8();
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(compressor.next_scanline) * image.width() * 3];
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  // The buffer and size are final once jpeg_finish_compress has run. The memory comes from malloc
  // and belongs to the caller, hence the copy and the free.
  out.assign(buffer, buffer + size);
  free(buffer);
  return !out.empty();
}

namespace {

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  CBytes* out = static_cast<CBytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

bool encodeGif(const SIndexedPicture& picture, CBytes& out) {
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
  if (!gif) return false;
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] = {picture.palette[i].r, picture.palette[i].g, picture.palette[i].b};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < picture.height; ++y) {
    GifPixelType* row =
        const_cast<GifPixelType*>(&picture.indices[static_cast<size_t>(y) * picture.width]);
    ok = EGifPutLine(gif, row, picture.width) == GIF_OK;
  }
  // Close stands first in the expression so that gif is released even after an earlier step
  // failed.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

bool encodeGzip(const CBytes& plain, const std::string& name, CBytes& out) {
  z_stream stream{};
  // 15 is the largest window, 32 KB, and the added 16 asks zlib for a gzip wrapper instead of its
  // own.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  gz_header header{};
  std::vector<char> fileName(name.begin(), name.end());
  fileName.push_back(0);
  header.name = reinterpret_cast<Bytef*>(fileName.data());
  header.os = 3;
  bool ok = deflateSetHeader(&stream, &header) == Z_OK;
  out.assign(deflateBound(&stream, plain.size()) + 64 + fileName.size(), 0);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // A single call must finish the stream, so out was sized from deflateBound plus spare room.
  // header and fileName have to stay alive until this call has written them.
  ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return ok;
}
