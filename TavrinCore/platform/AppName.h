#pragma once

// The names under which the system presents itself, and the nouns its
// interface uses for its core notions, kept in one place so every menu,
// title, alert, report and preview says them the same way.
namespace tavrin {

struct AppName {
  static constexpr const char* mac = "Pellion";
  static constexpr const char* satellite = "Pellion Satellite";
  static constexpr const char* satelliteHomeScreen = "Pellion";
  static constexpr const char* display = "Pellion Display";
  // Deployment settings of this build.
  static constexpr const char* website = "pellion.app";
  static constexpr const char* supportEmail = "support@pellion.app";
  static constexpr const char* downloadPage = "https://pellion.app/download";
};

struct AppWords {
  static constexpr const char* show = "Show";
  static constexpr const char* stage = "Stage";
  static constexpr const char* band = "Band";
  static constexpr const char* screens = "Screens";
};

}  // namespace tavrin
