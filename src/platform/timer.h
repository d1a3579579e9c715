// A seconds clock on channel 0 of the timer chip and the BIOS tick count, and the CTimer
// record. Both are set up by static initialisation, before main; nothing in the show reads
// them afterwards.
#pragma once

class CTimer {
 public:
  CTimer();
  ~CTimer();

  int firstCount;
  int secondCount;
  bool flag;
};

extern CTimer globalTimer;

// Programs channel 0 as a rate generator with reload 65536 and starts the clock at 0.
void InitClock();
// Seconds since InitClock.
float ReadClock();
