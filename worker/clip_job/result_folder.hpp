#pragma once
// The result folder of a clip job. Clips and thumbnails are written into a hidden partial folder
// beside the final place; metadata.json goes in last and the folder is renamed into place in one
// step, so a failed or cancelled job leaves no half result behind.
//
// Layout: <output dir>/CPU_ONLY/uncategorized/<title>, with " (2)", " (3)", ... when the name
// is taken (the layout and naming rules of the output migration).
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

class ResultFolder {
 public:
  // Creates the partial folder; the message says when the output folder cannot be written.
  static Result<ResultFolder> create(const std::filesystem::path& output_dir, const std::string& job_id);

  ResultFolder(ResultFolder&& other) noexcept;
  ResultFolder& operator=(ResultFolder&&) = delete;
  ~ResultFolder();  // removes the partial folder unless it was committed

  const std::filesystem::path& partial() const { return partial_; }

  // Picks the final folder for `title`, writes metadata.json (from `metadata_for`, given the
  // final folder, so its paths name the files where they will be) and renames the partial
  // folder into place. Answers the final folder.
  Result<std::filesystem::path> commit(const std::string& title,
                                       const std::function<Json(const std::filesystem::path&)>& metadata_for,
                                       const std::string& metadata_name = "metadata.json");

 private:
  ResultFolder(std::filesystem::path parent, std::filesystem::path partial)
      : parent_(std::move(parent)), partial_(std::move(partial)) {}
  std::filesystem::path parent_;
  std::filesystem::path partial_;
  bool committed_ = false;
};

// Clip and thumbnail file names: "clip-01.mp4", "clip-01.jpg".
std::string clip_file_name(int clip);
std::string thumbnail_file_name(int clip);

}  // namespace tarvoni::worker
