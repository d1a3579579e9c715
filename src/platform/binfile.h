// The byte stream every data file is read through, the disk-file stream and the window stream.
// 16- and 32-bit values are little-endian.
#pragma once

class binfile {
 public:
  enum { readable = 1, writable = 2, seekable = 4, resizable = 8 };

  binfile() = default;
  binfile(const binfile&) = delete;
  binfile& operator=(const binfile&) = delete;

  // Slot order matters to nothing here, but is kept as the stream family defines it.
  virtual ~binfile();
  virtual void close();
  virtual int read(void* buffer, int length);
  virtual int write(const void* buffer, int length);
  virtual int seek(int target);
  virtual int setSize(int newSize);
  virtual int readExact(void* buffer, int length);
  virtual int writeExact(const void* buffer, int length);
  virtual int seekRelative(int delta);
  virtual int seekFromEnd(int delta);
  virtual int getPosition();
  virtual int getSize();
  virtual int atEnd();
  virtual unsigned getByte();
  virtual unsigned getWord();
  virtual unsigned getDword();
  virtual binfile& putByte(int value);
  virtual binfile& putWord(int value);
  virtual binfile& putDword(int value);
  virtual unsigned readByte(int* ok);
  virtual unsigned readWord(int* ok);
  virtual unsigned readDword(int* ok);
  virtual int writeByte(int value);
  virtual int writeWord(int value);
  virtual int writeDword(int value);

  int flags = 0;
  int position = 0;
  int size = 0;

 private:
  template <int Count>
  unsigned getValue();
  template <int Count>
  unsigned readValue(int* ok);
};

// A disk file through the DOS run-time's low-level I/O.
class sbinfile : public binfile {
 public:
  ~sbinfile() override;
  void close() override;
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  int seek(int target) override;
  int setSize(int newSize) override;

  // mode 0 read, 1 read-write, 2 create or truncate, 3 create new only.
  int open(const char* path, int mode);

  int handle = -1;
};

// A window of `size` bytes into a parent stream, starting at `start`; the parent is not owned.
class abinfile : public binfile {
 public:
  ~abinfile() override = default;
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  int seek(int target) override;

  binfile* parent = nullptr;
  int start = 0;
};
