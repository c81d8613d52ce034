#pragma once

#include <string>
#include <vector>

#include "TavrinCore/platform/audiodevice/RtPort.h"

namespace tavrin::audiodevice {

// What ALSA tells of one PCM device of a sound card.
struct AlsaPCM {
  std::string cardID;    // the card's stable id ("USB", "PCH" …)
  std::string cardName;  // the card's name as RtAudio lists it
  int device = 0;
  std::string name;  // shown to people
  uint32_t inputChannels = 0;
  uint32_t outputChannels = 0;
  double minRate = 0, maxRate = 0;
  double minPeriod = 0, maxPeriod = 0;
  std::string uid() const;  // "hw:CARD=id,DEV=n": the same across restarts
  RtPort port() const;
};

// Every PCM device of every sound card, in card and device order. Empty
// when there are no cards (CI has no /dev/snd). A card a sound server holds
// is listed without channels: it cannot be opened directly while busy.
std::vector<AlsaPCM> listAlsaPCMs();

}  // namespace tavrin::audiodevice
