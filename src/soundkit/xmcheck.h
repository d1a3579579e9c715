// A light look at a module file, for the kits' own error codes: the player library decides what
// plays; this only tells a file that is no XM module from one the library refused.
#pragma once

#include <cstddef>

namespace soundkit {

// The first 17 bytes of every XM module.
constexpr char xmSignature[] = "Extended Module: ";
constexpr std::size_t xmSignatureLength = sizeof xmSignature - 1;

bool hasXmSignature(const unsigned char* file, std::size_t size);

// Why a file that the library refused is refused: errTruncatedModule when it ends before the
// header it declares or (in the layout of version 1.04) before the patterns, instruments and
// samples that the header declares, errInvalidModule otherwise. Reads only the `size` bytes given.
int refusedXmModule(const unsigned char* file, std::size_t size);

}  // namespace soundkit
