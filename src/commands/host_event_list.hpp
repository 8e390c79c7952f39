#pragma once
// Every event the host sends to the pages, by name: what its subsystems emit through the
// application handle and what the shell delivers itself (deep links, dropped files). The page's
// HOST_EVENTS (web/host/events.ts) is checked against this list (`tarvoni_command_list --events`),
// and this list against the emitters in the host's sources (tests/commands/host_event_list_test.cpp):
// an event added in one place fails until it is added in the others.
#include <string_view>

namespace tarvoni::commands {

inline constexpr std::string_view kHostEventNames[] = {
    "worker-event",                // processing: the clip job's and prefetch's worker events
    "worker-log",                  // processing: the worker's log lines
    "smart-layout-progress",       // processing: the smart-layout preview
    "gpu-tool-progress",           // tools: GPU tool installation
    "multistream-event",           // multistream: the manager's events
    "multistream-merge-progress",  // multistream: clip merge
    "multistream-hook-queue",      // hook_queue: the queue's changes
    "tiktok-live-login",           // tiktok: the TikTok Live login window
    "identity-event",              // commercial: sign-in
    "tiktok-upload-progress",      // commercial: TikTok publishing
    "tiktok-publish-session",      // commercial: TikTok publishing
    "social-upload-progress",      // commercial: social publishing
    "youtube-upload-progress",     // youtube: uploads
    "update-download-progress",    // updates: the download of a new version
    "deep-link://new-url",         // shell: a deep link handed to the running program
    "drag-drop://drop",            // shell: files dropped onto a window
};

}  // namespace tarvoni::commands
