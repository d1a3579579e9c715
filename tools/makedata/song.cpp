/*
 * Composes the show's music as an XM module and writes it gzipped. composeSong lays out empty
 * patterns and the instruments, then one function per stage fills its range of bars through
 * CComposer, which turns bar, row and channel into a pattern cell. The stage functions run in song
 * order because CComposer remembers the last pad chord from bar to bar. The sync commands go in
 * last, on a channel that no note uses. Melodies are text, so a line that does not parse makes the
 * whole composition fail.
 */
#include "song.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "synth.h"
#include "syncplan.h"

namespace {

// Each voice has a channel of its own because a new note on an XM channel replaces the one still
// sounding there. Parts that share a channel, such as snare and clap, cut each other off.
enum SongChannel {
  chKick,
  chSnare,
  chHat,
  chOpenHat,
  chCrash,
  chBass,
  chLead,
  chEcho,
  chPad,  // three channels, one per chord tone
  chArp = chPad + 3,
  chBell,
  chSync,
};
// Patterns are created with songChannels columns, so a channel added above must be matched there,
// or the last one would have no column.
static_assert(chSync + 1 == songChannels);

// Numbered from 1 because 0 in an XM cell means no instrument. The order must match the instrument
// list in composeSong, where number n sits at index n - 1.
enum SongInstrument {
  iKick = 1,
  iSnare,
  iClap,
  iClosedHat,
  iOpenHat,
  iCrash,
  iBass,
  iLead,
  iPad,
  iPluck,
  iBell
};

constexpr int barRows = 16;
constexpr int bars = songOrders * patternRows / barRows;

// "A4", "G#4", "Bb3" to the XM note number (1 is C-0); 0 when the name is not a note.
uint8_t noteOf(std::string_view name) {
  // Semitones count from C, but the names are looked up from A, hence the 9 and 11 in front.
  static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
  int semitone = semitones[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#')
    ++semitone, ++at;
  else if (name[at] == 'b')
    --semitone, ++at;
  // Also catches a name that ends after its sharp or flat sign, such as "G#".
  if (at >= name.size() || name[at] < '0' || name[at] > '7') return 0;
  // "A4" gives 4 * 12 + 9 + 1 = 58, "G#4" gives 48 + 8 + 1 = 57 and "C4" gives 49.
  return static_cast<uint8_t>((name[at] - '0') * 12 + semitone + 1);
}

// The notes of one chord for the three parts that follow the harmony. They are spelt for noteOf,
// and the methods that play them do not test for its 0, so a misspelt name here raises no error,
// unlike one in a melody.
struct SChord {
  const char* name;
  const char* bass;
  std::array<const char*, 3> pad;
  std::array<const char*, 4> arp;
};

constexpr SChord chords[] = {
    {"Am", "A2", {"C4", "E4", "A4"}, {"A4", "C5", "E5", "A5"}},
    {"F", "F2", {"C4", "F4", "A4"}, {"F4", "A4", "C5", "F5"}},
    {"C", "C3", {"C4", "E4", "G4"}, {"C5", "E5", "G5", "C6"}},
    {"G", "G2", {"B3", "D4", "G4"}, {"G4", "B4", "D5", "G5"}},
    {"Em", "E2", {"B3", "E4", "G4"}, {"E4", "G4", "B4", "E5"}},
    {"E", "E2", {"B3", "E4", "G#4"}, {"E4", "G#4", "B4", "E5"}},
};

// Returns a reference into the table, never a copy: pads() compares addresses to tell whether the
// chord has changed. An unknown name gives the first entry, Am.
const SChord& chord(std::string_view name) {
  for (const SChord& candidate : chords) {
    if (name == candidate.name) return candidate;
  }
  return chords[0];
}

// Four-bar progressions of A minor, one chord a bar.
using CProgression = std::array<const char*, 4>;
constexpr CProgression verseChords = {"Am", "F", "C", "G"};
constexpr CProgression bridgeChords = {"F", "G", "Em", "Am"};
constexpr CProgression chorusChords = {"F", "C", "G", "Am"};
constexpr CProgression descentChords = {"Am", "G", "F", "E"};
constexpr CProgression homeChords = {"Am", "Am", "F", "G"};

// Melodies as note/length pairs, lengths in rows (sixteenths), "r" a rest; 16 rows a bar.
constexpr const char* verseMelody =
    "E5/3 A4/3 C5/2 E5/4 D5/2 C5/2  C5/3 A4/3 F4/2 A4/4 C5/2 D5/2  E5/3 G5/3 E5/2 D5/4 C5/2 E5/2  "
    "D5/6 B4/2 G4/4 r/4 "
    "E5/3 A4/3 C5/2 E5/4 G5/2 A5/2  A5/3 G5/3 F5/2 E5/4 C5/2 A4/2  G4/3 C5/3 E5/2 G5/4 E5/2 C5/2  "
    "D5/8 B4/4 r/4";
constexpr const char* verseAnswer =
    "A5/3 E5/3 C5/2 E5/2 A5/2 G5/2 E5/2  F5/3 C5/3 A4/2 C5/2 F5/2 E5/2 C5/2  G5/3 E5/3 C5/2 E5/2 "
    "G5/2 A5/2 G5/2 "
    "B5/3 G5/3 D5/2 B4/4 D5/2 r/2  E5/3 A4/3 C5/2 E5/4 G5/2 A5/2  A5/3 G5/3 F5/2 E5/4 C5/2 A4/2 "
    "G4/3 C5/3 E5/2 G5/4 E5/2 C5/2  D5/8 B4/4 r/4";
constexpr const char* chorusMelody =
    "A5/6 G5/2 F5/4 C5/4  E5/6 D5/2 C5/4 G4/4  B4/4 D5/4 G5/4 F5/2 D5/2  E5/12 r/4 "
    "A5/6 C6/2 A5/4 F5/4  G5/6 E5/2 C5/4 E5/4  D5/4 G5/4 B5/4 D6/4  C6/8 B5/2 A5/4 r/2";
constexpr const char* cityMelody =
    "A4/2 C5/2 E5/2 A5/2 G5/2 E5/2 C5/2 E5/2  D5/2 G5/2 B5/2 G5/2 D5/4 B4/4  C5/2 F5/2 A5/2 F5/2 "
    "C5/2 A4/2 C5/4 "
    "B4/4 G#4/4 E4/4 G#4/2 B4/2  E5/6 A5/2 C6/4 B5/2 A5/2  B5/6 G5/2 D5/4 G5/2 B5/2  A5/6 F5/2 "
    "C5/4 A4/2 C5/2 "
    "G#5/6 E5/2 B4/4 r/4";
constexpr const char* titleBells = "E5/8 C5/8  A4/8 C5/8  G4/8 E5/8  D5/16";
constexpr const char* bridgeBells = "A5/8 C6/8  B5/8 D6/8  B5/8 G5/8  A5/16";
constexpr const char* chorusBells = "A5/8 C6/8  G5/8 E5/8  D5/8 G5/8  E5/16";
constexpr const char* homeBells = "C6/8 B5/8  A5/16  A5/8 C6/8  B5/8 D6/8";
constexpr const char* outroBells = "A5/4 E5/4 C5/4 A4/4  E5/16";

// Writes notes into the patterns of a module it does not own; the module must outlive it and
// already have its patterns. A later play() on the same cell replaces the earlier note, while
// release() gives way to a note, so a key-off never removes one.
class CComposer {
 public:
  explicit CComposer(SXmModule& module) : module_(module) {}

  // row counts from the start of the bar and may run into the following bars; cells past the
  // song's end are dropped (an echo of the last notes).
  void play(int bar, int row, int channel, int instrument, uint8_t note, int volume) {
    // A null target means past the end of the song.
    SXmCell* target = cell(bar, row, channel);
    if (!target) return;
    target->note = note;
    target->instrument = static_cast<uint8_t>(instrument);
    // In the XM volume column 0x10 to 0x50 set volume 0 to 64, so 30 is stored as 0x2E. The clamp
    // keeps a computed volume from running into the codes above, which are effects.
    target->volume = static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64));
  }

  void release(int bar, int row, int channel) {
    SXmCell* target = cell(bar, row, channel);
    if (target && !target->note) target->note = xmKeyOff;
  }

  // Lays a melody line from the start of bar; returns false when the line does not parse.
  bool melody(int bar, int channel, int instrument, std::string_view line, int volume,
              int delay = 0) {
    // The delay moves the whole line, so its last notes can fall in the bar after the melody's
    // end.
    int row = delay;
    size_t at = 0;
    while (at < line.size()) {
      if (line[at] == ' ') {
        ++at;
        continue;
      }
      size_t end = line.find(' ', at);
      std::string_view token =
          line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      at = end == std::string_view::npos ? line.size() : end;
      size_t slash = token.find('/');
      if (slash == std::string_view::npos) return false;
      // atoi gives 0 for text that is not a number, so the length test below rejects a bad length
      // as well as a zero one.
      int length = std::atoi(std::string(token.substr(slash + 1)).c_str());
      std::string_view pitch = token.substr(0, slash);
      if (length <= 0) return false;
      if (pitch == "r") {
        // A rest writes a key-off on its first row; without one the previous note would sound on
        // through it. Notes need no key-off between them, as the next one takes over the channel.
        release(bar, row, channel);
      } else {
        uint8_t note = noteOf(pitch);
        // Notes before the bad token are already in the patterns by now, so a false result means
        // the module is not to be used.
        if (!note) return false;
        play(bar, row, channel, instrument, note, volume);
      }
      // "E5/3 A4/3 C5/2" puts its notes on rows 0, 3 and 6, and whatever follows on row 8.
      row += length;
    }
    return true;
  }

  // With volume 44 the echo plays at 44 * 3 / 10 = 13. Its three rows of delay carry the end of a
  // line into the next bar: a rest on row 14 of the last bar becomes a key-off on row 1 of the bar
  // after.
  bool lead(int bar, std::string_view line, int volume) {
    // The echo: the same line a dotted eighth later and softer, on its own channel.
    return melody(bar, chLead, iLead, line, volume) &&
           melody(bar, chEcho, iLead, line, volume * 3 / 10, 3);
  }

  void kickFour(int bar, int volume = 64) {
    for (int row = 0; row < barRows; row += 4) play(bar, row, chKick, iKick, noteOf("C4"), volume);
  }
  void kickHalf(int bar) {
    play(bar, 0, chKick, iKick, noteOf("C4"), 64);
    play(bar, 10, chKick, iKick, noteOf("C4"), 52);
  }
  void backbeat(int bar, int instrument = iSnare) {
    play(bar, 4, chSnare, instrument, noteOf("C4"), 50);
    play(bar, 12, chSnare, instrument, noteOf("C4"), 50);
  }
  void halfBeat(int bar) { play(bar, 8, chSnare, iSnare, noteOf("C4"), 54); }
  // The last bar of a section: a roll growing through the second half.
  void fill(int bar) {
    play(bar, 4, chSnare, iSnare, noteOf("C4"), 48);
    static const int rows[] = {8, 10, 11, 12, 13, 14, 15};
    // Seven strokes rise from 30 to 60 in steps of 5. Row 9 is left out, so the roll starts with a
    // short gap.
    for (size_t i = 0; i < std::size(rows); ++i)
      play(bar, rows[i], chSnare, iSnare, noteOf("C4"), 30 + static_cast<int>(i) * 5);
  }
  // A snare on every row from volume 14 to 59, for a whole bar.
  void roll(int bar) {
    for (int row = 0; row < barRows; ++row)
      play(bar, row, chSnare, iSnare, noteOf("C4"), 14 + row * 3);
  }
  void hats8(int bar, int volume) {
    for (int row = 2; row < barRows; row += 4)
      play(bar, row, chHat, iClosedHat, noteOf("C4"), volume);
  }
  void hats16(int bar, int volume) {
    // The accent falls on rows 2, 6, 10 and 14, halfway between the kicks of kickFour. At volume
    // 32 the other rows get 19.
    for (int row = 0; row < barRows; ++row)
      play(bar, row, chHat, iClosedHat, noteOf("C4"), row % 4 == 2 ? volume : volume * 3 / 5);
  }
  void openHats(int bar, int volume) {
    for (int row = 2; row < barRows; row += 4)
      play(bar, row, chOpenHat, iOpenHat, noteOf("C4"), volume);
  }
  void crash(int bar, int volume = 44) { play(bar, 0, chCrash, iCrash, noteOf("C4"), volume); }

  void bassHold(int bar, const SChord& chord, int volume) {
    play(bar, 0, chBass, iBass, noteOf(chord.bass), volume);
    // Stops the bass two rows early, leaving a gap before the next bar's note.
    release(bar, 14, chBass);
  }
  // Off-beat eighths, each stopped by the next kick: the bass pumps against it.
  void bassOffbeat(int bar, const SChord& chord, int volume) {
    for (int row = 2; row < barRows; row += 4) {
      play(bar, row, chBass, iBass, noteOf(chord.bass), volume);
      // The note on row 14 is released on row 16, which cell() turns into row 0 of the next bar.
      // If that bar has a bass note there, the note wins whichever of the two is written first.
      release(bar, row + 2, chBass);
    }
  }
  void bassOctaves(int bar, const SChord& chord, int volume) {
    uint8_t root = noteOf(chord.bass);
    for (int row = 0; row < barRows; row += 2) {
      // The root falls on rows 0, 4, 8 and 12 and its octave on the even rows between, each cut
      // after one row. For Am that is 34 (A2) and 46 (A3).
      play(bar, row, chBass, iBass, static_cast<uint8_t>(row % 4 ? root + 12 : root), volume);
      release(bar, row + 1, chBass);
    }
  }
  void bassDrive(int bar, const SChord& chord) {
    uint8_t root = noteOf(chord.bass);
    for (int row = 0; row < barRows; ++row) {
      // The last sixteenth of each beat jumps up an octave. No key-offs are needed because every
      // row strikes a new note.
      uint8_t note = row % 4 == 3 ? static_cast<uint8_t>(root + 12) : root;
      play(bar, row, chBass, iBass, note, row % 4 == 0 ? 58 : 40);
    }
  }
  // Root on rows 0 and 6, the fifth (7 semitones up) on 10 and the octave on 14; each rings until
  // the next.
  void bassHalf(int bar, const SChord& chord) {
    uint8_t root = noteOf(chord.bass);
    play(bar, 0, chBass, iBass, root, 56);
    play(bar, 6, chBass, iBass, root, 44);
    play(bar, 10, chBass, iBass, static_cast<uint8_t>(root + 7), 46);
    play(bar, 14, chBass, iBass, static_cast<uint8_t>(root + 12), 42);
  }

  // A chord that goes on from the bar before is held, not struck again.
  void pads(int bar, const SChord& chord, int volume) {
    // Relies on bars arriving in rising order. In homeChords, for example, the second Am only
    // moves lastPadBar_ on and the first keeps sounding. The volume passed for a held bar has no
    // effect.
    if (lastPadBar_ == bar - 1 && lastPadChord_ == &chord) {
      lastPadBar_ = bar;
      return;
    }
    for (int voice = 0; voice < 3; ++voice)
      play(bar, 0, chPad + voice, iPad, noteOf(chord.pad[voice]), volume);
    lastPadBar_ = bar;
    lastPadChord_ = &chord;
  }
  void padsRelease(int bar, int row) {
    for (int voice = 0; voice < 3; ++voice) release(bar, row, chPad + voice);
    // Forgets the held chord, so the next pads() strikes its notes again. The chorus progression
    // ends on Am and the home progression starts on it: without this the pads could be taken as
    // held after their key-off and stay silent. -2 matches no bar, since even bar 0 compares with
    // -1.
    lastPadBar_ = -2;
  }
  void arp16(int bar, const SChord& chord, int volume) {
    // Indices into the chord's four arp notes, played twice a bar. For Am: A4 C5 E5 A5 C5 E5 A5
    // E5.
    static const int steps[] = {0, 1, 2, 3, 1, 2, 3, 2};
    for (int row = 0; row < barRows; ++row) {
      play(bar, row, chArp, iPluck, noteOf(chord.arp[steps[row % 8]]),
           row % 4 == 0 ? volume : volume * 3 / 4);
    }
  }
  void arp8(int bar, const SChord& chord, int volume) {
    // One step every two rows, again twice a bar; Am gives A4 E5 C5 A5.
    static const int steps[] = {0, 2, 1, 3};
    for (int row = 0; row < barRows; row += 2)
      play(bar, row, chArp, iPluck, noteOf(chord.arp[steps[row / 2 % 4]]), volume);
  }

  // Takes an order, not a bar, and uses it as the pattern index. That works because composeSong
  // gives each order its own pattern of the same number. Only the effect fields of the cell are
  // set.
  void sync(int order, int row, uint8_t value) {
    SXmCell& target = module_.patterns[order].at(row, chSync);
    target.effect = syncEffect;
    target.parameter = value;
  }

 private:
  SXmCell* cell(int bar, int row, int channel) {
    // Carries rows beyond the bar into later bars, which echoes and late key-offs rely on: bar 3,
    // row 18 becomes bar 4, row 2.
    bar += row / barRows;
    row %= barRows;
    if (bar >= bars) return nullptr;
    // With two bars to a pattern, bar 3, row 5 lands in pattern 1 at row 16 + 5 = 21. The patterns
    // must exist before this is called.
    int order = bar * barRows / patternRows;
    return &module_.patterns[order].at(bar * barRows % patternRows + row, channel);
  }

  SXmModule& module_;
  int lastPadBar_ = -2;
  const SChord* lastPadChord_ = nullptr;
};

// Bars of the stages (two bars an order): the music changes where the show does.
constexpr int tunnelBar = 0;
// Each stage starts where the one before it ends. The factor 2 turns orders into bars and holds
// only while patternRows is twice barRows.
constexpr int creditsBar = stageEnds[0] * 2;
constexpr int titleBar = stageEnds[1] * 2;
constexpr int bumpBar = stageEnds[2] * 2;
constexpr int flowerBar = stageEnds[3] * 2;
constexpr int flowerPictureBar = stageEnds[4] * 2;
constexpr int cityBar = stageEnds[5] * 2;
constexpr int outroBar = stageEnds[6] * 2;

// bar counts from the start of the section, so each section opens on the first chord of its
// progression.
const SChord& chordOf(const CProgression& progression, int bar) {
  return chord(progression[bar % 4]);
}

// Pads and a bell, then hats, bass, kick, snare and arpeggio join one after the other.
void composeTunnel(CComposer& song) {
  for (int bar = tunnelBar; bar < creditsBar; ++bar) {
    int local = bar - tunnelBar;
    const SChord& chord = chordOf(verseChords, local);
    song.pads(bar, chord, local < 4 ? 20 : 26);
    // The bell alternates between the chord's top arp note in even bars and the one below it in
    // odd bars.
    if (local < 8)
      song.play(bar, 0, chBell, iBell, noteOf(local % 2 ? chord.arp[2] : chord.arp[3]), 30);
    if (local >= 4 && local < 16) song.hats8(bar, local < 8 ? 20 : 28);
    if (local >= 16) song.hats16(bar, 32);
    if (local >= 4 && local < 8) song.bassHold(bar, chord, 44);
    if (local >= 8) song.bassOffbeat(bar, chord, 50);
    if (local >= 8) song.kickFour(bar);
    // The fill is tied to local bar 23 by number, so it does not follow creditsBar if the stage
    // lengths change.
    if (local >= 16) local == 23 ? song.fill(bar) : song.backbeat(bar);
    // Grows by one each bar: 16 in local bar 12, 20 in local bar 16.
    if (local >= 12) song.arp16(bar, chord, 16 + (local - 12));
    if (local == 8 || local == 16) song.crash(bar);
  }
}

bool composeCredits(CComposer& song) {
  for (int bar = creditsBar; bar < titleBar; ++bar) {
    int local = bar - creditsBar;
    const SChord& chord = chordOf(verseChords, local);
    bool instrumental = local >= 16 && local < 24;
    song.pads(bar, chord, 24);
    song.kickFour(bar);
    bar == titleBar - 1 ? song.fill(bar) : song.backbeat(bar);
    song.hats16(bar, 32);
    if (instrumental) {
      song.openHats(bar, 26);
      song.bassOffbeat(bar, chord, 52);
      song.arp16(bar, chord, 30);
    } else {
      song.bassOctaves(bar, chord, 48);
      song.arp8(bar, chord, 18);
    }
    if (local % 8 == 0 && local < 32) song.crash(bar);
  }
  // Ends the pads four rows before the title, whose first chord is then struck afresh.
  song.padsRelease(titleBar - 1, 12);
  // The lines leave local bars 16 to 23 free for the instrumental part, where the arpeggio takes
  // over. The verse lines are eight bars long, so each ends where the next part begins.
  return song.lead(creditsBar, verseMelody, 44) && song.lead(creditsBar + 8, verseAnswer, 44) &&
         song.lead(creditsBar + 24, verseMelody, 46) &&
         song.lead(creditsBar + 32, "E5/16 D5/8 r/8", 42);
}

// A break without drums: pads and held bass under a bell tune, from `first` up to `end`.
bool composeBellBreak(CComposer& song, int first, int end, const CProgression& section,
                      const char* bells) {
  for (int bar = first; bar < end; ++bar) {
    const SChord& chord = chordOf(section, bar - first);
    song.pads(bar, chord, 30);
    song.bassHold(bar, chord, 36);
  }
  song.crash(first, 30);
  return song.melody(first, chBell, iBell, bells, 40);
}

// The break under the title picture: a bell over the verse chords.
bool composeTitle(CComposer& song) {
  return composeBellBreak(song, titleBar, bumpBar, verseChords, titleBells);
}

// Half time for the bump map: kick and snare every other beat, the bass syncopated.
bool composeBump(CComposer& song) {
  for (int bar = bumpBar; bar < flowerBar; ++bar) {
    int local = bar - bumpBar;
    const SChord& chord = chordOf(bridgeChords, local);
    song.pads(bar, chord, 26);
    song.bassHalf(bar, chord);
    song.arp8(bar, chord, 24);
    // The drums wait four bars, entering together with the crash and the bell below, and drop out
    // of the last bar to leave the roll alone with the hats.
    if (local >= 4 && bar < flowerBar - 1) {
      song.kickHalf(bar);
      song.halfBeat(bar);
    }
    if (local >= 8) song.hats16(bar, 24);
  }
  song.roll(flowerBar - 1);
  song.crash(bumpBar + 4, 36);
  return song.melody(bumpBar + 4, chBell, iBell, bridgeBells, 34) &&
         song.melody(bumpBar + 8, chBell, iBell, bridgeBells, 38);
}

// The chorus, everything playing; a clap takes the snare's place in the second and last eight bars.
bool composeFlower(CComposer& song) {
  for (int bar = flowerBar; bar < flowerPictureBar; ++bar) {
    int local = bar - flowerBar;
    const SChord& chord = chordOf(chorusChords, local);
    bool clapped = (local >= 8 && local < 16) || local >= 24;
    song.pads(bar, chord, 26);
    song.kickFour(bar);
    // The fill replaces the backbeat because both use the snare channel.
    if (bar == flowerPictureBar - 1) {
      song.fill(bar);
    } else {
      song.backbeat(bar, clapped ? iClap : iSnare);
    }
    song.hats16(bar, 34);
    if (clapped) song.openHats(bar, 24);
    song.bassOctaves(bar, chord, 50);
    // The arpeggio is louder in local bars 16 to 23, where the bell plays in place of the lead.
    song.arp16(bar, chord, local >= 16 && local < 24 ? 30 : 20);
    if (local % 8 == 0) song.crash(bar);
  }
  song.padsRelease(flowerPictureBar - 1, 12);
  return song.lead(flowerBar, chorusMelody, 46) && song.lead(flowerBar + 8, chorusMelody, 46) &&
         song.melody(flowerBar + 16, chBell, iBell, chorusBells, 36) &&
         song.melody(flowerBar + 20, chBell, iBell, chorusBells, 40) &&
         song.lead(flowerBar + 24, chorusMelody, 48);
}

// The break under the flower picture: a bell over the home chords.
bool composeFlowerPicture(CComposer& song) {
  return composeBellBreak(song, flowerPictureBar, cityBar, homeChords, homeBells);
}

// The city drives on sixteenths over the descending minor cadence.
bool composeCity(CComposer& song) {
  for (int bar = cityBar; bar < outroBar; ++bar) {
    int local = bar - cityBar;
    const SChord& chord = chordOf(descentChords, local);
    bool instrumental = local >= 16 && local < 24;
    song.pads(bar, chord, 22);
    song.kickFour(bar);
    bar == outroBar - 1 ? song.fill(bar) : song.backbeat(bar, local % 4 == 3 ? iClap : iSnare);
    song.hats16(bar, 34);
    if (instrumental) song.openHats(bar, 26);
    song.bassDrive(bar, chord);
    // Comes in where the lead rests, and again under the long closing notes from local bar 32.
    if (instrumental || local >= 32) song.arp16(bar, chord, 28);
    if (local % 8 == 0 && local < 32) song.crash(bar);
  }
  return song.lead(cityBar, cityMelody, 44) && song.lead(cityBar + 8, cityMelody, 44) &&
         song.lead(cityBar + 24, cityMelody, 48) && song.lead(cityBar + 32, "A5/16 E5/8 r/8", 44);
}

// The last chord rings out; the song then starts over from the top.
bool composeOutro(CComposer& song) {
  const SChord& home = chord("Am");
  song.crash(outroBar);
  song.play(outroBar, 0, chKick, iKick, noteOf("C4"), 64);
  song.pads(outroBar, home, 30);
  // An octave below the A2 that the Am chord uses elsewhere, held for two bars.
  song.play(outroBar, 0, chBass, iBass, noteOf("A1"), 50);
  song.release(outroBar + 2, 0, chBass);
  // The pads are struck once and ring for two and a half bars, beyond the bell line, which fills
  // two.
  song.padsRelease(outroBar + 2, 8);
  return song.melody(outroBar, chBell, iBell, outroBells, 40);
}

}  // namespace

bool composeSong(SXmModule& module) {
  // Checked before the module is touched, so a bad plan leaves the caller's module as it was. A
  // melody that fails later leaves it half filled.
  std::string problem = checkSyncPlan(syncPlan());
  if (!problem.empty()) {
    std::fprintf(stderr, "makedata: %s\n", problem.c_str());
    return false;
  }
  module = {};
  module.name = "kelvora";
  module.channels = songChannels;
  module.speed = songSpeed;
  module.tempo = songTempo;
  // One pattern per order, with equal numbers, as cell() and sync() expect. This has to come
  // before any composing.
  for (int order = 0; order < songOrders; ++order) {
    module.orders.push_back(static_cast<uint8_t>(order));
    module.patterns.emplace_back(patternRows, songChannels);
  }
  module.instruments = {makeKick(),    makeSnare(), makeClap(), makeClosedHat(),
                        makeOpenHat(), makeCrash(), makeBass(), makeLead(),
                        makePad(),     makePluck(), makeBell()};
  // A little width: hats and bell to the right, the arpeggio to the left.
  module.instruments[iClosedHat - 1].panning = 160;
  // XM panning runs from 0 (left) through 128 (centre) to 255 (right), so 112 is slightly left of
  // centre.
  module.instruments[iOpenHat - 1].panning = 112;
  module.instruments[iPluck - 1].panning = 84;
  module.instruments[iBell - 1].panning = 168;
  CComposer song(module);
  composeTunnel(song);
  bool ok = composeCredits(song) && composeTitle(song) && composeBump(song) &&
            composeFlower(song) && composeFlowerPicture(song) && composeCity(song) &&
            composeOutro(song);
  if (!ok) {
    std::fprintf(stderr, "makedata: a melody line of the song does not parse\n");
    return false;
  }
  for (const SSyncCommand& command : syncPlan())
    song.sync(command.order, command.row, command.value);
  return true;
}

bool writeSong(CDataDirectory& data) {
  SXmModule module;
  if (!composeSong(module)) return false;
  CBytes bytes = serializeXm(module);
  // An empty result is the serializer's sign of failure; nothing is written in that case.
  if (bytes.empty()) {
    std::fprintf(stderr, "makedata: the song breaks a limit of the XM format\n");
    return false;
  }
  return data.write("kelvora.xm", bytes, Storage::gzip);
}
