#include "main/commands/download_guide_command.hpp"

#include "main/guide_pdf.hpp"
#include "platform/file_ops.hpp"
#include "platform/known_folders.hpp"
#include "platform/open_with_default.hpp"

namespace velmora {

CommandResult download_guide() {
  std::optional<std::filesystem::path> downloads = downloads_dir();
  if (!downloads) return fail("Pasta de Downloads não encontrada.");
  const std::filesystem::path guide = *downloads / "GUIA-DE-LIVES-VELMORA-GAMES.pdf";
  if (Status written = write_file(guide, guide_pdf_bytes()); !written) return written.failure();
  (void)open_with_default_program(guide);

  // A folder name that is not UTF-8 reaches the page with U+FFFD in place of
  // the bad bytes (the answer is serialised with replacement).
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["path"] = guide.string();
  answer["saved"] = true;
  return answer;
}

CommandResult download_guide_command(const CommandInputs&) {
  return download_guide();
}

}  // namespace velmora
