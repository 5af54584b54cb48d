/*
 * Builds the Portuguese error texts for a command call with an unknown name or unusable arguments,
 * by joining the inputs unescaped into a new string.
 */
#include "platform/webview/host.hpp"

namespace velmora::host {

std::string command_not_found_text(const std::string& command) {
  return "Comando \"" + command + "\" n\u00e3o encontrado.";
}

std::string missing_argument_text(const std::string& command, const std::string& key) {
  return "Argumento inv\u00e1lido para o comando \"" + command + "\": a chave \"" + key +
         "\" est\u00e1 ausente.";
}

// The reader's error ends the sentence as given: no full stop is added after it, unlike in the
// other texts.
std::string invalid_argument_text(const std::string& command, const std::string& key,
                                  const std::string& reader_error) {
  return "Argumento inv\u00e1lido para o comando \"" + command + "\": a chave \"" + key +
         "\" n\u00e3o \u00e9 um texto: " + reader_error;
}

std::string arguments_not_object_text(const std::string& command) {
  return "Os argumentos do comando \"" + command + "\" precisam ser um objeto.";
}

}  // namespace velmora::host
