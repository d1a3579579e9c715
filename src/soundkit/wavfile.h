// A 16-bit stereo WAV recording whose header is true after every write: a run ended by a
// signal, or killed, leaves a file that holds what was mixed up to then.
#pragma once

#include <cstdint>
#include <string>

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
  // then, its header telling the frames that were.
  bool append(const std::int16_t* frames, std::size_t count, std::string* problem);
  // False with `problem` set when the system reports the file not written whole.
  bool close(std::string* problem = nullptr);
  bool isOpen() const { return fd >= 0; }

 private:
  bool fail(const char* what, const char* why, std::string* problem);
  bool failWriting(int error, std::string* problem);
  bool writeHeader();

  int fd = -1;
  int rate = 44100;
  std::uint32_t dataBytes = 0;
  std::string where;  // the file and the setting that named it, for messages
};

}  // namespace soundkit
