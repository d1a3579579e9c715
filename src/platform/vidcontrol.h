// VBE 2.0 video control: the card's usable modes, setting one, laying out the pages in video
// memory and flipping between them by moving the display start.
#pragma once

// Intrusive list item.
class CItem {
 public:
  CItem() = default;
  CItem(const CItem&) = delete;
  CItem& operator=(const CItem&) = delete;
  virtual ~CItem() = default;

  CItem* next = nullptr;
};

// Circular singly linked list: tail->next is the head; an empty list has a null tail.
// Owns its items: the destructor unlinks them from the head and deletes each.
class CList : public CItem {
 public:
  ~CList() override;

  void append(CItem* item);
  CItem* head() const { return tail ? tail->next : nullptr; }
  // The item after `item`, or null when `item` is the tail.
  CItem* after(const CItem* item) const { return item == tail ? nullptr : item->next; }

  CItem* tail = nullptr;
  int count = 0;
};

template <class T>
class TList : public CList {
 public:
  void append(T* item) { CList::append(item); }
  T* head() const { return static_cast<T*>(CList::head()); }
  T* after(const T* item) const { return static_cast<T*>(CList::after(item)); }
};

template <class T>
struct TListCursor {
  T* current = nullptr;
  TList<T>* list = nullptr;
};

// One usable mode: its VBE mode information block and number.
class CMode : public CItem {
 public:
  unsigned char info[256] = {};
  int number = 0;
};

class CVidControlVBE {
 public:
  CVidControlVBE();
  CVidControlVBE(const CVidControlVBE&) = delete;
  CVidControlVBE& operator=(const CVidControlVBE&) = delete;

  virtual ~CVidControlVBE();
  // 0, -1 without controller information, or the kit's install code when above 4.
  virtual int init();
  // 0 when set, -1 when no listed mode matches, 1 when no page fits or the card refuses.
  virtual int setMode(int width, int height, int bitsPerPixel);
  // 1 when page >= pageCount or no mode is set, else the display-start call's outcome.
  virtual int showPage(int page);
  // Back to text mode 3, kit removed; always 0.
  virtual int close();
  virtual int getMode();

  void* pages[16] = {};
  int pageCount = 0;
  TListCursor<CMode> modeCursor;
  TList<CMode> modes;
  unsigned char controllerInfo[512] = {};
  bool hasPMInterface = false;
  CMode* currentMode = nullptr;
  int pageStarts[16] = {};
};
