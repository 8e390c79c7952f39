#pragma once
// The local-file HTTP server: the same files as the local-file scheme, over an http origin on the
// loopback address, because the media engine plays video only from http(s) and blob addresses.
//
// It listens on 127.0.0.1 only, on a port the system picks, and answers on its own threads. Every
// address carries a random token of this run as its first path segment:
//   http://127.0.0.1:<port>/<token>/<path encoded as one URI component>
// Only GET and HEAD are answered (405 otherwise), only with the right token (404 otherwise), only
// when the Host header names this very origin (a page of another origin reaching the port through
// a rebound host name is refused), and only for files the resolver lets through (403/404). A
// single byte range is honoured (206/416); files are streamed in chunks; nothing is cached and
// folders are never listed.
//
// Against clients that hold connections without asking for anything (slowloris): the whole request
// head must arrive within 5 s; at most 16 connections may be waiting for theirs (past that, and
// when all 64 slots are taken, the oldest waiting one is let go for a newcomer); a connection
// that passed the token check keeps its slot; a client that takes no bytes for 60 s is let go.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "shell/local_file_scope.hpp"

namespace tarvoni::shell {

class LocalFileServer {
 public:
  // The file to serve for a requested path, opened, or the refusal text.
  using Opener = std::function<Result<OpenedFile>(const std::filesystem::path&)>;

  // Listens and starts answering; the opener is called from the server's threads.
  static Result<std::unique_ptr<LocalFileServer>> start(Opener open);
  // Stops listening, ends the open connections and waits for their threads.
  ~LocalFileServer();
  LocalFileServer(const LocalFileServer&) = delete;
  LocalFileServer& operator=(const LocalFileServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:<port>": the source the content security policy must allow.
  std::string origin() const;
  // "http://127.0.0.1:<port>/<token>": a file's address is this, "/" and the encoded path.
  std::string base() const;
  std::string address(const std::filesystem::path& file) const;

  struct State;

 private:
  explicit LocalFileServer(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Equal texts, compared in time that does not depend on where they differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace tarvoni::shell
