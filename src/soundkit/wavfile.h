// A 16-bit stereo WAV recording whose header always counts what the file holds: a run ended by a
// signal, or killed, leaves a whole file. The sound goes out in pieces of at least 1/16 s, each
// followed by the header (writing every mixed chunk cost two system calls per display refresh),
// so such a file lacks at most the last 1/16 s that was mixed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundkit {

class WavRecording {
 public:
  WavRecording() = default;
  ~WavRecording() { close(); }
  WavRecording(const WavRecording&) = delete;
  WavRecording& operator=(const WavRecording&) = delete;

  // Creates or replaces the regular file `path`, named in messages as given by `setting`.
  // False with `problem` set when it cannot.
  bool open(const char* path, const char* setting, int rate, std::string* problem);
  // False with `problem` set when the frames cannot all be written; the recording is closed
  // then, its header telling the frames that were. A failure may be reported by a later call
  // than the one that gave the frames.
  bool append(const std::int16_t* frames, std::size_t count, std::string* problem);
  // Writes what is held back, then closes. False with `problem` set when the frames cannot all be
  // written, or the system reports the file not written whole.
  bool close(std::string* problem = nullptr);
  bool isOpen() const { return fd >= 0; }

 private:
  bool fail(const char* what, const char* why, std::string* problem);
  bool failWriting(int error, std::string* problem);
  bool writeHeader();
  bool flush(std::string* problem);

  int fd = -1;
  int rate = 44100;
  std::uint32_t dataBytes = 0;      // written, and counted by the header
  std::vector<unsigned char> held;  // mixed, not yet written
  std::size_t flushBytes = 0;
  std::string where;  // the file and the setting that named it, for messages
};

}  // namespace soundkit
