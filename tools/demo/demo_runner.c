/* The demo game runner, the program the demo release delivers as "Velmora
 * Games.exe" in its package "launcher".
 *
 *   "Velmora Games.exe" --velmora-game=<id>
 *
 * Like a real runner it finds the game itself from the id: the launcher's
 * data folder ("Velmora Games Launcher" in the configuration folder) holds the
 * install record "<id>.json", whose "folder" names the package folder under
 * "games/<id>/", which holds the game's "desktop.mjs". It takes the streamer's
 * user name from VELMORA_TIKTOK_USER, else TIKTOK_USER, else TIKTOK_USERNAME.
 *
 * It reports what it got as one line of JSON ({"game", "user", "folder", and
 * "error" when the game cannot be found}) on standard output and appended to
 * "demo-runner.log" in its own settings folder "Velmora Kestrom Ravel
 * Licenciada" in the same configuration folder, so that a test without a
 * display can read it. Then it shows the same in a window and ends when the
 * window is closed; without a display it ends at once.
 */

#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <json-glib/json-glib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kGameArgument[] = "--velmora-game=";
static const char kDataFolderName[] = "Velmora Games Launcher";
static const char kSettingsFolderName[] = "Velmora Kestrom Ravel Licenciada";
static const char kLogName[] = "demo-runner.log";
static const char kEntryFile[] = "desktop.mjs";
static const char* const kUserVariables[] = {"VELMORA_TIKTOK_USER", "TIKTOK_USER",
                                             "TIKTOK_USERNAME"};

typedef struct {
  char* game;
  char* user;
  char* folder; /* the game's package folder, NULL when not found */
  char* title;  /* "productName" of its package.json, when it has one */
  char* error;  /* why the folder was not found */
} Report;

/* The roaming configuration folder, by the launcher's own rule: an absolute
 * XDG_CONFIG_HOME, else $HOME/.config. GLib's g_get_user_config_dir would fall
 * back to the passwd entry's home, which the launcher never does. */
static char* config_folder(void) {
  const char* config = g_getenv("XDG_CONFIG_HOME");
  if (config != NULL && config[0] != '\0' && g_path_is_absolute(config)) return g_strdup(config);
  const char* home = g_getenv("HOME");
  if (home != NULL && home[0] != '\0') return g_build_filename(home, ".config", NULL);
  return NULL;
}

static char* user_name(void) {
  for (size_t i = 0; i < G_N_ELEMENTS(kUserVariables); ++i) {
    const char* value = g_getenv(kUserVariables[i]);
    if (value != NULL && value[0] != '\0') return g_strdup(value);
  }
  return g_strdup("");
}

/* The launcher passes one of its game ids; anything that is not a plain name
 * never reaches a path, so "../x" cannot lead the runner out of the data folder. */
static gboolean is_plain_name(const char* name) {
  if (name[0] == '\0' || strlen(name) > 64) return FALSE;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!g_ascii_isalnum(*c) && *c != '-' && *c != '_') return FALSE;
  }
  return TRUE;
}

/* A record's "folder" must be one folder name: no separator, not "." or "..". */
static gboolean is_folder_name(const char* name) {
  return name[0] != '\0' && strchr(name, '/') == NULL && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0;
}

/* The top-level object of a JSON file, or NULL with `error` set. */
static JsonParser* read_json_object(const char* file, char** error) {
  JsonParser* parser = json_parser_new();
  GError* fault = NULL;
  if (!json_parser_load_from_file(parser, file, &fault)) {
    /* GLib's file errors name the file themselves; the parser's do not. */
    *error = fault->domain == G_FILE_ERROR ? g_strdup(fault->message)
                                           : g_strdup_printf("%s: %s", file, fault->message);
    g_error_free(fault);
    g_object_unref(parser);
    return NULL;
  }
  if (!JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser))) {
    *error = g_strdup_printf("%s não contém um objeto JSON", file);
    g_object_unref(parser);
    return NULL;
  }
  return parser;
}

static const char* string_member(JsonParser* parser, const char* key) {
  JsonObject* object = json_node_get_object(json_parser_get_root(parser));
  JsonNode* member = json_object_get_member(object, key);
  if (member == NULL || !JSON_NODE_HOLDS_VALUE(member) ||
      json_node_get_value_type(member) != G_TYPE_STRING) {
    return NULL;
  }
  return json_node_get_string(member);
}

/* Finds the game's package folder from its id, as the launcher's install left it. */
static void find_game(Report* report, const char* config) {
  if (!is_plain_name(report->game)) {
    report->error = g_strdup("id de jogo inválido");
    return;
  }
  if (config == NULL) {
    report->error = g_strdup("pasta de configuração indisponível (nem XDG_CONFIG_HOME nem HOME)");
    return;
  }
  char* data = g_build_filename(config, kDataFolderName, NULL);
  char* record_name = g_strconcat(report->game, ".json", NULL);
  char* record = g_build_filename(data, record_name, NULL);
  JsonParser* parser = read_json_object(record, &report->error);
  if (parser != NULL) {
    const char* folder = string_member(parser, "folder");
    if (folder == NULL || !is_folder_name(folder)) {
      report->error = g_strdup_printf("%s não indica uma pasta (\"folder\")", record);
    } else {
      char* package = g_build_filename(data, "games", report->game, folder, NULL);
      char* entry = g_build_filename(package, kEntryFile, NULL);
      if (g_file_test(entry, G_FILE_TEST_EXISTS)) {
        report->folder = g_strdup(package);
      } else {
        report->error = g_strdup_printf("%s não existe", entry);
      }
      g_free(entry);
      char* manifest = g_build_filename(package, "package.json", NULL);
      char* ignored = NULL;
      JsonParser* package_json = report->folder ? read_json_object(manifest, &ignored) : NULL;
      if (package_json != NULL) {
        const char* title = string_member(package_json, "productName");
        if (title != NULL) report->title = g_strdup(title);
        g_object_unref(package_json);
      }
      g_free(ignored);
      g_free(manifest);
      g_free(package);
    }
    g_object_unref(parser);
  }
  g_free(record);
  g_free(record_name);
  g_free(data);
}

static char* report_line(const Report* report) {
  JsonBuilder* builder = json_builder_new();
  json_builder_begin_object(builder);
  json_builder_set_member_name(builder, "game");
  json_builder_add_string_value(builder, report->game);
  json_builder_set_member_name(builder, "user");
  json_builder_add_string_value(builder, report->user);
  json_builder_set_member_name(builder, "folder");
  if (report->folder != NULL) {
    json_builder_add_string_value(builder, report->folder);
  } else {
    json_builder_add_null_value(builder);
  }
  if (report->error != NULL) {
    json_builder_set_member_name(builder, "error");
    json_builder_add_string_value(builder, report->error);
  }
  json_builder_end_object(builder);
  JsonGenerator* generator = json_generator_new();
  JsonNode* root = json_builder_get_root(builder);
  json_generator_set_root(generator, root);
  char* line = json_generator_to_data(generator, NULL);
  json_node_unref(root);
  g_object_unref(generator);
  g_object_unref(builder);
  return line;
}

/* One line appended in one write, so that runners started together never
 * mix their lines. A log that cannot be written costs only a warning. */
static void append_to_log(const char* config, const char* line) {
  if (config == NULL) return;
  char* folder = g_build_filename(config, kSettingsFolderName, NULL);
  char* log = g_build_filename(folder, kLogName, NULL);
  char* text = g_strconcat(line, "\n", NULL);
  int fd = -1;
  if (g_mkdir_with_parents(folder, 0700) == 0) {
    fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  if (fd < 0 || write(fd, text, strlen(text)) != (ssize_t)strlen(text)) {
    fprintf(stderr, "demo runner: cannot append to %s: %s\n", log, g_strerror(errno));
  }
  if (fd >= 0) close(fd);
  g_free(text);
  g_free(log);
  g_free(folder);
}

static GtkWidget* row_label(const char* text, gboolean value) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (value) {
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    /* Selectable by the mouse, but never the keyboard's first stop. */
    gtk_widget_set_can_focus(label, FALSE);
    gtk_widget_set_hexpand(label, TRUE);
  } else {
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
  }
  return label;
}

static void show_window(const Report* report) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const char* name = report->title != NULL ? report->title : report->game;
  char* window_title = g_strdup_printf("Velmora Games — %s", name);
  gtk_window_set_title(GTK_WINDOW(window), window_title);
  gtk_window_set_default_size(GTK_WINDOW(window), 720, 300);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* heading = gtk_label_new(NULL);
  char* markup = g_markup_printf_escaped(
      "<span size='x-large' weight='bold'>%s</span>\n"
      "<span>Executor de demonstração do Velmora Games</span>",
      name);
  gtk_label_set_markup(GTK_LABEL(heading), markup);
  gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 16);
  const char* user = report->user[0] != '\0' ? report->user : "(nenhum nome de usuário)";
  char* missing = g_strdup_printf("não encontrada: %s", report->error ? report->error : "");
  const char* rows[][2] = {
      {"Jogo", report->game},
      {"Usuário do TikTok", user},
      {"Pasta do jogo", report->folder != NULL ? report->folder : missing},
  };
  for (int i = 0; i < (int)G_N_ELEMENTS(rows); ++i) {
    gtk_grid_attach(GTK_GRID(grid), row_label(rows[i][0], FALSE), 0, i, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), row_label(rows[i][1], TRUE), 1, i, 1, 1);
  }
  gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);

  GtkWidget* close = gtk_button_new_with_label("Fechar");
  gtk_widget_set_halign(close, GTK_ALIGN_END);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  gtk_box_pack_end(GTK_BOX(box), close, FALSE, FALSE, 0);

  /* Enter closes the window. */
  gtk_window_set_focus(GTK_WINDOW(window), close);
  gtk_widget_show_all(window);
  g_free(missing);
  g_free(markup);
  g_free(window_title);
}

int main(int argc, char** argv) {
  const char* game = NULL;
  for (int i = 1; i < argc; ++i) {
    if (g_str_has_prefix(argv[i], kGameArgument)) game = argv[i] + strlen(kGameArgument);
  }
  if (game == NULL) {
    fprintf(stderr, "usage: %s %s<id>\n", argv[0], kGameArgument);
    return 2;
  }

  Report report = {g_strdup(game), user_name(), NULL, NULL, NULL};
  char* config = config_folder();
  find_game(&report, config);
  char* line = report_line(&report);
  printf("%s\n", line);
  fflush(stdout);
  append_to_log(config, line);

  if (gtk_init_check(&argc, &argv)) {
    show_window(&report);
    gtk_main();
  }

  g_free(line);
  g_free(config);
  g_free(report.game);
  g_free(report.user);
  g_free(report.folder);
  g_free(report.title);
  g_free(report.error);
  return 0;
}
