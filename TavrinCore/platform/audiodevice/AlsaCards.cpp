#include "TavrinCore/platform/audiodevice/AlsaCards.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace tavrin::audiodevice {

namespace {

constexpr double kStandardRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                                     88200, 96000, 176400, 192000, 352800, 384000};
// Buffers are allocated for the largest IO buffer up front.
constexpr double kMaxBuffer = 8192;

void probe(AlsaPCM& pcm, snd_pcm_stream_t direction) {
  const std::string hw = "hw:CARD=" + pcm.cardID + ",DEV=" + std::to_string(pcm.device);
  snd_pcm_t* handle = nullptr;
  if (snd_pcm_open(&handle, hw.c_str(), direction, SND_PCM_NONBLOCK) < 0) return;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_malloc(&params);
  if (params && snd_pcm_hw_params_any(handle, params) >= 0) {
    unsigned int channels = 0;
    if (snd_pcm_hw_params_get_channels_max(params, &channels) >= 0) {
      // Drivers report "any number" as a huge value; a card has at most 64.
      channels = std::min(channels, 64u);
      (direction == SND_PCM_STREAM_PLAYBACK ? pcm.outputChannels : pcm.inputChannels) = channels;
    }
    unsigned int rmin = 0, rmax = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_rate_min(params, &rmin, &dir) >= 0 &&
        snd_pcm_hw_params_get_rate_max(params, &rmax, &dir) >= 0) {
      pcm.minRate = pcm.minRate == 0 ? rmin : std::max<double>(pcm.minRate, rmin);
      pcm.maxRate = pcm.maxRate == 0 ? rmax : std::min<double>(pcm.maxRate, rmax);
    }
    snd_pcm_uframes_t pmin = 0, pmax = 0;
    if (snd_pcm_hw_params_get_period_size_min(params, &pmin, &dir) >= 0 &&
        snd_pcm_hw_params_get_period_size_max(params, &pmax, &dir) >= 0) {
      pcm.minPeriod = std::max<double>(pcm.minPeriod, static_cast<double>(pmin));
      pcm.maxPeriod = pcm.maxPeriod == 0
                          ? static_cast<double>(pmax)
                          : std::min<double>(pcm.maxPeriod, static_cast<double>(pmax));
    }
  }
  if (params) snd_pcm_hw_params_free(params);
  snd_pcm_close(handle);
}

}  // namespace

std::string AlsaPCM::uid() const {
  return "hw:CARD=" + cardID + ",DEV=" + std::to_string(device);
}

RtPort AlsaPCM::port() const {
  RtPort port;
  port.backend = Backend::alsa;
  port.uid = uid();
  port.name = name;
  // RtAudio names ALSA devices "hw:<card name>,<device>" and then the PCM's name.
  port.rtName = "hw:" + cardName + "," + std::to_string(device);
  port.inputChannels = inputChannels;
  port.outputChannels = outputChannels;
  for (double r : kStandardRates)
    if (r >= minRate && r <= maxRate) port.rates.push_back(r);
  port.anyRateBetween = true;
  port.minRate = minRate;
  port.maxRate = maxRate;
  port.rate = 48000;
  port.minBuffer = minPeriod;
  port.maxBuffer = std::min(maxPeriod, kMaxBuffer);
  port.buffer = 512;
  return port;
}

std::vector<AlsaPCM> listAlsaPCMs() {
  std::vector<AlsaPCM> found;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, name.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_malloc(&info);
    if (info && snd_ctl_card_info(ctl, info) >= 0) {
      int device = -1;
      while (snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0) {
        AlsaPCM pcm;
        pcm.cardID = snd_ctl_card_info_get_id(info);
        pcm.cardName = snd_ctl_card_info_get_name(info);
        pcm.device = device;
        snd_pcm_info_t* pcmInfo = nullptr;
        snd_pcm_info_malloc(&pcmInfo);
        std::string pcmName;
        if (pcmInfo) {
          snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
          snd_pcm_info_set_subdevice(pcmInfo, 0);
          snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
          if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) {
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            snd_ctl_pcm_info(ctl, pcmInfo);
          }
          pcmName = snd_pcm_info_get_name(pcmInfo);
          snd_pcm_info_free(pcmInfo);
        }
        pcm.name = pcmName.empty() ? pcm.cardName : pcm.cardName + ": " + pcmName;
        probe(pcm, SND_PCM_STREAM_PLAYBACK);
        probe(pcm, SND_PCM_STREAM_CAPTURE);
        found.push_back(pcm);
      }
    }
    if (info) snd_ctl_card_info_free(info);
    snd_ctl_close(ctl);
  }
  return found;
}

}  // namespace tavrin::audiodevice
