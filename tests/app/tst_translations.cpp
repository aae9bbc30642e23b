// Every message of the three embedded catalogs, as the program looks it up:
// by translation context and source text.
#include "TestHome.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

// Keeps the three catalogs open for the whole run and checks every message row against all three
// at once, so a message added to one language and not the others fails on its own row.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void catalog_data();
    void catalog();

private:
    // Returns null when the catalog cannot be loaded, so initTestCase can check all three together
    // instead of each load failing by itself.
    std::unique_ptr<QTranslator> load(const QString& code);
    // These translators are never installed on the application: each lookup goes straight to one
    // catalog, with no fallback to another catalog or to the source text.
    std::unique_ptr<QTranslator> en, es, br;
};

std::unique_ptr<QTranslator> TestTranslations::load(const QString& code)
{
    auto translator = std::make_unique<QTranslator>();
    // The code picks the file: "br" reads :/Resources/locales/br.qm, the catalog whose expected
    // texts sit in the portuguese column.
    if (!translator->load(QStringLiteral(":/Resources/locales/%1.qm").arg(code)))
        return nullptr;
    return translator;
}

void TestTranslations::initTestCase()
{
    en = load(QStringLiteral("en"));
    es = load(QStringLiteral("es"));
    br = load(QStringLiteral("br"));
    // A failed check here ends the run before any catalog row, so no row dereferences a null
    // translator.
    QVERIFY(en && es && br);
}

// Columns are the context and source text as the program looks them up, then the text each catalog
// must return; long sources are cut short in the row tag, but the lookup always uses the full
// source column.
void TestTranslations::catalog_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    // This column is expected text, not a copy of the source: QTranslator::translate returns an
    // empty string for a message it lacks, so a row where source and English read alike still
    // fails when the en catalog leaves the message out.
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("spanish");
    QTest::addColumn<QString>("portuguese");

    // Rows need not be grouped by context; CropCtrl comes back further down with Trim, and order
    // has no effect because each row is checked on its own.
    QTest::newRow("CropCtrl/Can not save file") << "CropCtrl"
                                                << "Can not save file"
                                                << "Can not save file"
                                                << "No se puede guardar el archivo"
                                                << "Impossível guardar o arquivo";
    QTest::newRow("CropCtrl/Clear") << "CropCtrl"
                                    << "Clear"
                                    << "Clear"
                                    << "Borrar"
                                    << "Limpar";
    // "Close" is also listed under MainWindow; lookups key on context and text together, so each
    // context needs its own entry.
    QTest::newRow("CropCtrl/Close") << "CropCtrl"
                                    << "Close"
                                    << "Close"
                                    << "Cerrar"
                                    << "Fechar";
    // Spanish reads "Error" just like the source, yet the es catalog must still hold the entry,
    // since a missing one comes back empty rather than as the source.
    QTest::newRow("CropCtrl/Error") << "CropCtrl"
                                    << "Error"
                                    << "Error"
                                    << "Error"
                                    << "Falta";
    // The three dots are part of the text in every language; a translation written with a single
    // ellipsis character would not compare equal.
    QTest::newRow("CropCtrl/Finishing...") << "CropCtrl"
                                           << "Finishing..."
                                           << "Finishing..."
                                           << "Terminando..."
                                           << "Finalizando...";
    // "Record" and "Record with sound" are separate messages: a source that begins another source
    // does not match it.
    QTest::newRow("CropCtrl/Record") << "CropCtrl"
                                     << "Record"
                                     << "Record"
                                     << "Grabación"
                                     << "Gravar";
    QTest::newRow("CropCtrl/Record with sound") << "CropCtrl"
                                                << "Record with sound"
                                                << "Record with sound"
                                                << "Grabación con sonido"
                                                << "Gravar com áudio";
    // Spanish and Portuguese both read "Guardar"; each catalog is compared on its own, so equal
    // texts in two languages are fine.
    QTest::newRow("CropCtrl/Save") << "CropCtrl"
                                   << "Save"
                                   << "Save"
                                   << "Guardar"
                                   << "Guardar";
    // No length limit applies: the Portuguese text is far longer than the source and passes as
    // long as it matches exactly.
    QTest::newRow("CropCtrl/Save video to computer") << "CropCtrl"
                                                     << "Save video to computer"
                                                     << "Save video to computer"
                                                     << "Guardar video en el ordenador"
                                                     << "Guardar o arquivo de vídeo no computador";
    QTest::newRow("CropCtrl/Select the area") << "CropCtrl"
                                              << "Select the area"
                                              << "Select the area"
                                              << "Selecciona área"
                                              << "Selecionar área";
    // "Share" is its own message, apart from the three "Share to" rows that follow.
    QTest::newRow("CropCtrl/Share") << "CropCtrl"
                                    << "Share"
                                    << "Share"
                                    << "Compartir"
                                    << "Partilhar";
    // English capitalises the service name where the source does not, so the en catalog must carry
    // a changed translation here; repeating the source would fail.
    QTest::newRow("CropCtrl/Share to facebook") << "CropCtrl"
                                                << "Share to facebook"
                                                << "Share to Facebook"
                                                << "Compartir en Facebook"
                                                << "Partilhar em Facebook";
    QTest::newRow("CropCtrl/Share to google+") << "CropCtrl"
                                               << "Share to google+"
                                               << "Share to Google+"
                                               << "Compartir en Google+"
                                               << "Partilhar em Google+";
    QTest::newRow("CropCtrl/Share to twitter") << "CropCtrl"
                                               << "Share to twitter"
                                               << "Share to Twitter"
                                               << "Compartir en Twitter"
                                               << "Partilhar em Twitter";
    QTest::newRow("CropCtrl/Stop recording") << "CropCtrl"
                                             << "Stop recording"
                                             << "Stop recording"
                                             << "Parar la grabación"
                                             << "Parar gravação";
    // "Pause" comes back under TrimWindow; a translation in one context does not serve the other,
    // so both rows exist.
    QTest::newRow("CropCtrl/Pause") << "CropCtrl"
                                    << "Pause"
                                    << "Pause"
                                    << "Pausa"
                                    << "Pausar";
    // "Resume" and "Pause" pair up here, and MainWindow's "No recording to pause or resume" uses
    // the same verbs, but each is looked up as a whole string.
    QTest::newRow("CropCtrl/Resume") << "CropCtrl"
                                     << "Resume"
                                     << "Resume"
                                     << "Reanudar"
                                     << "Retomar";
    QTest::newRow("CropCtrl/Upload video to server") << "CropCtrl"
                                                     << "Upload video to server"
                                                     << "Upload video to server"
                                                     << "Subir video al servidor"
                                                     << "Carregar o arquivo de vídeo no servidor";
    // "History" is also listed under MainWindow; both contexts must carry it.
    QTest::newRow("HistoryWidget/History") << "HistoryWidget"
                                           << "History"
                                           << "History"
                                           << "Historia"
                                           << "História";
    QTest::newRow("HistoryWidget/There are no items") << "HistoryWidget"
                                                      << "There are no items"
                                                      << "There are no items"
                                                      << "No hay ítems"
                                                      << "Não existe pontos";
    // Context names match exactly and are case sensitive: HistoryWidgetItem is a context of its
    // own and shares nothing with HistoryWidget.
    QTest::newRow("HistoryWidgetItem/Copy to clipboard") << "HistoryWidgetItem"
                                                         << "Copy to clipboard"
                                                         << "Copy to clipboard"
                                                         << "Copiar al portapapeles"
                                                         << "Copiar para área de transferência";
    QTest::newRow("HistoryWidgetItem/Open link in browser") << "HistoryWidgetItem"
                                                            << "Open link in browser"
                                                            << "Open link in browser"
                                                            << "Abrir el enlace en el navegador"
                                                            << "Abrir hiperligação em navegador";
    QTest::newRow("HistoryWidgetItem/Remove record") << "HistoryWidgetItem"
                                                     << "Remove record"
                                                     << "Remove record"
                                                     << "Borrar la grabación"
                                                     << "Apagar gravação";
    // The same pair as CropCtrl/Close, looked up under another context.
    QTest::newRow("MainWindow/Close") << "MainWindow"
                                      << "Close"
                                      << "Close"
                                      << "Cerrar"
                                      << "Fechar";
    // All three catalogs must return FAQ unchanged, and an absent entry fails because it comes
    // back empty.
    QTest::newRow("MainWindow/FAQ") << "MainWindow"
                                    << "FAQ"
                                    << "FAQ"
                                    << "FAQ"
                                    << "FAQ";
    QTest::newRow("MainWindow/History") << "MainWindow"
                                        << "History"
                                        << "History"
                                        << "Historia"
                                        << "História";
    // The same context, source and results as the single check in tst_resources, here compared
    // against all three catalogs.
    QTest::newRow("MainWindow/Languages") << "MainWindow"
                                          << "Languages"
                                          << "Interface language"
                                          << "Idioma de la interfaz"
                                          << "Lingua de interface";
    QTest::newRow("MainWindow/Record video") << "MainWindow"
                                             << "Record video"
                                             << "Record video"
                                             << "Grabación del video"
                                             << "Gravar vídeo";
    // The tag carries the whole source here; only the sources cut short further down have shorter
    // tags.
    QTest::newRow("MainWindow/Service temporarily not working. Please try again later")
        << "MainWindow"
        << "Service temporarily not working. Please try again later"
        << "Service temporarily not working. Please try again later"
        << "Este servicio ahora no está disponible. Vuelve a intentarlo más tarde"
        << "Serviço temporariamente indisponível. Por favor, tente mais tarde";
    QTest::newRow("MainWindow/No recording to pause or resume") << "MainWindow"
                                                                << "No recording to pause or resume"
                                                                << "No recording to pause or resume"
                                                                << "No hay ninguna grabación que pausar o reanudar"
                                                                << "Não há gravação para pausar ou retomar";
    // The same source comes back under SnapshotButton further down; each context holds its own
    // entry with the same three texts.
    QTest::newRow("MainWindow/Show/hide record button") << "MainWindow"
                                                        << "Show/hide record button"
                                                        << "Show/hide record button"
                                                        << "Mostrar/Ocultar el botón de grabación"
                                                        << "Mostrar/esconder o botão de gravação";
    QTest::newRow("MainWindow/Upload error") << "MainWindow"
                                             << "Upload error"
                                             << "Upload error"
                                             << "Error de descarga"
                                             << "Erro de carregamento";
    QTest::newRow("MainWindow/Click here to copy the video link") << "MainWindow"
                                                                  << "Click here to copy the video link"
                                                                  << "Click here to copy the video link"
                                                                  << "Haga clic aquí para copiar el enlace al video"
                                                                  << "Clique aqui para copiar o link de vídeo";
    QTest::newRow("MainWindow/Video link copied to clipboard")
        << "MainWindow"
        << "Video link copied to clipboard"
        << "Video link copied to clipboard"
        << "El enlace al video fue copiado al portapapeles"
        << "O link de vídeo está copiado em área de transferência";
    // The only message in the ProgressWidget context.
    QTest::newRow("ProgressWidget/Loading, please wait...") << "ProgressWidget"
                                                            << "Loading, please wait..."
                                                            << "Loading, please wait..."
                                                            << "Cargando, por favor espere..."
                                                            << "Descarregamento está em curso, aguarde, por favor...";
    QTest::newRow("SnapshotButton/Press to record video") << "SnapshotButton"
                                                          << "Press to record video"
                                                          << "Press to record video"
                                                          << "Pulse para grabar el video"
                                                          << "Pressione para gravar o vídeo";
    QTest::newRow("SnapshotButton/Show/hide record button") << "SnapshotButton"
                                                            << "Show/hide record button"
                                                            << "Show/hide record button"
                                                            << "Mostrar/Ocultar el botón de grabación"
                                                            << "Mostrar/esconder o botão de gravação";
    // "PrintScreen" is written as one word and kept unchanged in all three languages.
    QTest::newRow("MainWindow/use PrintScreen button") << "MainWindow"
                                                       << "use PrintScreen button"
                                                       << "use PrintScreen button"
                                                       << "Usar botón PrintScreen"
                                                       << "Utilizar botão PrintScreen";
    // The source begins in lower case and so does every translation; the comparison is case
    // sensitive.
    QTest::newRow("MainWindow/the stored upload key is not a valid key")
        << "MainWindow"
        << "the stored upload key is not a valid key"
        << "the stored upload key is not a valid key"
        << "la clave de subida guardada no es una clave válida"
        << "a chave de envio guardada não é uma chave válida";
    // Each translation keeps the %1 marker; since whole strings are compared, the marker may move
    // within the sentence but may not be dropped or renumbered.
    QTest::newRow("MainWindow/The recording is kept in %1") << "MainWindow"
                                                            << "The recording is kept in %1"
                                                            << "The recording is kept in %1"
                                                            << "La grabación se conserva en %1"
                                                            << "A gravação fica guardada em %1";
    // Lower case at the start again, matched exactly in all three catalogs.
    QTest::newRow("MainWindow/too many uploads") << "MainWindow"
                                                 << "too many uploads"
                                                 << "too many uploads"
                                                 << "demasiadas subidas"
                                                 << "envios demais";
    // The tag stops mid-word; the source column still spells the full message, colon and %1
    // included.
    QTest::newRow("MainWindow/The upload service refused the upload fo")
        << "MainWindow"
        << "The upload service refused the upload for now: %1"
        << "The upload service refused the upload for now: %1"
        << "El servicio de subida rechazó la subida por ahora: %1"
        << "O serviço de envio recusou o envio por agora: %1";
    // Adjacent string literals join into one source, so the space ending the first piece belongs
    // to the text; dropping it changes the message looked up and the row fails.
    QTest::newRow("MainWindow/The upload service refused this computer")
        << "MainWindow"
        << "The upload service refused this computer's upload key: it is wrong or was revoked. Store a valid one with: "
           "vidlark --set-upload-key"
        << "The upload service refused this computer's upload key: it is wrong or was revoked. Store a valid one with: "
           "vidlark --set-upload-key"
        << "El servicio de subida rechazó la clave de subida de este ordenador: es incorrecta o fue revocada. Guarde "
           "una válida con: vidlark --set-upload-key"
        << "O serviço de envio recusou a chave de envio deste computador: está errada ou foi revogada. Guarde uma "
           "válida com: vidlark --set-upload-key";
    // This tag is the same as the next row's, because both sources start with the same words;
    // their full sources part after "upload key", and each row looks up its own.
    QTest::newRow("MainWindow/This upload service takes uploads only w")
        << "MainWindow"
        << "This upload service takes uploads only with an upload key, and none could be read from the desktop's "
           "secret store: %1"
        << "This upload service takes uploads only with an upload key, and none could be read from the desktop's "
           "secret store: %1"
        << "Este servicio de subida solo acepta subidas con una clave de subida, y no se pudo leer ninguna del almacén "
           "de secretos del escritorio: %1"
        << "Este serviço de envio só aceita envios com uma chave de envio, e não foi possível ler nenhuma do cofre de "
           "segredos do ambiente de trabalho: %1";
    QTest::newRow("MainWindow/This upload service takes uploads only w")
        << "MainWindow"
        << "This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: "
           "vidlark --set-upload-key"
        << "This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: "
           "vidlark --set-upload-key"
        << "Este servicio de subida solo acepta subidas con una clave de subida. Pida una a quien lo administra y "
           "guárdela con: vidlark --set-upload-key"
        << "Este serviço de envio só aceita envios com uma chave de envio. Peça uma a quem o administra e guarde-a "
           "com: vidlark --set-upload-key";
    // The TrimWindow rows indent their texts differently; layout does not change the strings.
    QTest::newRow("TrimWindow/Trim recording") << "TrimWindow"
        << "Trim recording"
        << "Trim recording"
        << "Recortar grabación"
        << "Recortar gravação";
    // The second context with "Pause", giving the same texts as CropCtrl/Pause.
    QTest::newRow("TrimWindow/Pause") << "TrimWindow"
        << "Pause"
        << "Pause"
        << "Pausa"
        << "Pausar";
    QTest::newRow("TrimWindow/Play") << "TrimWindow"
        << "Play"
        << "Play"
        << "Reproducir"
        << "Reproduzir";
    // Spanish and Portuguese share "Aplicar", as they share "Cancelar" in the next row.
    QTest::newRow("TrimWindow/Apply") << "TrimWindow"
        << "Apply"
        << "Apply"
        << "Aplicar"
        << "Aplicar";
    QTest::newRow("TrimWindow/Cancel") << "TrimWindow"
        << "Cancel"
        << "Cancel"
        << "Cancelar"
        << "Cancelar";
    // Three markers, %1 to %3, each kept in the same order in both translations.
    QTest::newRow("TrimWindow/Start %1, end %2, length %3") << "TrimWindow"
        << "Start %1, end %2, length %3"
        << "Start %1, end %2, length %3"
        << "Inicio %1, fin %2, duración %3"
        << "Início %1, fim %2, duração %3";
    QTest::newRow("TrimWindow/Reading the recording...") << "TrimWindow"
        << "Reading the recording..."
        << "Reading the recording..."
        << "Leyendo la grabación..."
        << "Lendo a gravação...";
    // The colon before %1 is kept in every language.
    QTest::newRow("TrimWindow/Cannot open the recording: %1") << "TrimWindow"
        << "Cannot open the recording: %1"
        << "Cannot open the recording: %1"
        << "No se puede abrir la grabación: %1"
        << "Não é possível abrir a gravação: %1";
    // Spanish and Portuguese both read "Recortando...".
    QTest::newRow("TrimWindow/Trimming...") << "TrimWindow"
        << "Trimming..."
        << "Trimming..."
        << "Recortando..."
        << "Recortando...";
    // The closing period is part of the message and each translation ends with one.
    QTest::newRow("TrimWindow/The recording was left as it was.") << "TrimWindow"
        << "The recording was left as it was."
        << "The recording was left as it was."
        << "La grabación se ha dejado como estaba."
        << "A gravação ficou como estava.";
    QTest::newRow("TrimWindow/Cannot trim the recording: %1") << "TrimWindow"
        << "Cannot trim the recording: %1"
        << "Cannot trim the recording: %1"
        << "No se puede recortar la grabación: %1"
        << "Não é possível recortar a gravação: %1";
    // The list of allowed characters, spaces between them included, is kept the same in every
    // language, because the whole string is compared.
    QTest::newRow("UploadKeyStore/This is not an upload key: it may hold o")
        << "UploadKeyStore"
        << "This is not an upload key: it may hold only letters, digits and . _ ~ + / - ="
        << "This is not an upload key: it may hold only letters, digits and . _ ~ + / - ="
        << "Esto no es una clave de subida: solo puede contener letras, dígitos y . _ ~ + / - ="
        << "Isto não é uma chave de envio: só pode conter letras, algarismos e . _ ~ + / - =";
    // "Settings..." ends with three dots in all three languages.
    QTest::newRow("MainWindow/Settings...") << "MainWindow"
                                            << "Settings..."
                                            << "Settings..."
                                            << "Configuración..."
                                            << "Configurações...";
    // Spanish and Portuguese move the %1 marker to the end; word order may change as long as the
    // marker stays.
    QTest::newRow("SettingsWindow/%1 settings") << "SettingsWindow"
                                                << "%1 settings"
                                                << "%1 settings"
                                                << "Configuración de %1"
                                                << "Configurações do %1";
    // Spanish keeps "General" as in English; only Portuguese changes it.
    QTest::newRow("GeneralPage/General") << "GeneralPage"
                                         << "General"
                                         << "General"
                                         << "General"
                                         << "Geral";
    // "Language:" is a different message from MainWindow's "Languages", by both context and text.
    QTest::newRow("GeneralPage/Language:") << "GeneralPage"
                                           << "Language:"
                                           << "Language:"
                                           << "Idioma:"
                                           << "Idioma:";
    // Differs from "Show/hide record button", so it has entries of its own.
    QTest::newRow("GeneralPage/Show the record button") << "GeneralPage"
                                                        << "Show the record button"
                                                        << "Show the record button"
                                                        << "Mostrar el botón de grabación"
                                                        << "Mostrar o botão de gravação";
    // "Key:" becomes "Tecla:" in both languages, while "Upload key:" under ServicePage becomes
    // "Clave"/"Chave"; context and text keep the two apart.
    QTest::newRow("GeneralPage/Key:") << "GeneralPage"
                                      << "Key:"
                                      << "Key:"
                                      << "Tecla:"
                                      << "Tecla:";
    QTest::newRow("GeneralPage/Print Screen starts a recording.") << "GeneralPage"
                                                                  << "Print Screen starts a recording."
                                                                  << "Print Screen starts a recording."
                                                                  << "La tecla Imprimir pantalla inicia una grabación."
                                                                  << "A tecla Print Screen inicia uma gravação.";
    // The %1 marker closes the sentence in every language, after the colon.
    QTest::newRow("GeneralPage/To start and stop recordings with a ke")
        << "GeneralPage"
        << "To start and stop recordings with a key, add a shortcut in the desktop's keyboard settings that runs: %1"
        << "To start and stop recordings with a key, add a shortcut in the desktop's keyboard settings that runs: %1"
        << "Para iniciar y detener grabaciones con una tecla, añada en la configuración del teclado del escritorio un "
           "atajo que ejecute: %1"
        << "Para iniciar e parar gravações com uma tecla, adicione nas configurações de teclado da área de trabalho um "
           "atalho que execute: %1";
    // The first ServicePage row; the rows that follow under this context continue down to the
    // ServiceCheck group.
    QTest::newRow("ServicePage/Upload service") << "ServicePage"
                                                << "Upload service"
                                                << "Upload service"
                                                << "Servicio de subida"
                                                << "Serviço de envio";
    QTest::newRow("ServicePage/Address:") << "ServicePage"
                                          << "Address:"
                                          << "Address:"
                                          << "Dirección:"
                                          << "Endereço:";
    // The & marks the access-key letter and is part of the compared text; Spanish puts it on C and
    // Portuguese on V.
    QTest::newRow("ServicePage/&Check") << "ServicePage"
                                        << "&Check"
                                        << "&Check"
                                        << "&Comprobar"
                                        << "&Verificar";
    // Apart from "Key:" on GeneralPage: same final word, different context and source.
    QTest::newRow("ServicePage/Upload key:") << "ServicePage"
                                             << "Upload key:"
                                             << "Upload key:"
                                             << "Clave de subida:"
                                             << "Chave de envio:";
    // Each language names the Enter key in its own way, Spanish as "Intro".
    QTest::newRow("ServicePage/Type or paste a new key, then press En")
        << "ServicePage"
        << "Type or paste a new key, then press Enter"
        << "Type or paste a new key, then press Enter"
        << "Escriba o pegue una clave nueva y pulse Intro"
        << "Digite ou cole uma chave nova e pressione Enter";
    // The example address is kept the same in all three texts.
    QTest::newRow("ServicePage/Type the address of the upload service")
        << "ServicePage"
        << "Type the address of the upload service, for example https://videos.example.org"
        << "Type the address of the upload service, for example https://videos.example.org"
        << "Escriba la dirección del servicio de subida, por ejemplo https://videos.example.org"
        << "Digite o endereço do serviço de envio, por exemplo https://videos.example.org";
    QTest::newRow("ServicePage/An address has no spaces inside.") << "ServicePage"
                                                                  << "An address has no spaces inside."
                                                                  << "An address has no spaces inside."
                                                                  << "Una dirección no lleva espacios."
                                                                  << "Um endereço não tem espaços.";
    // The two scheme prefixes are kept as written in every translation.
    QTest::newRow("ServicePage/The address must start with http:// or")
        << "ServicePage"
        << "The address must start with http:// or https://"
        << "The address must start with http:// or https://"
        << "La dirección debe empezar por http:// o https://"
        << "O endereço deve começar com http:// ou https://";
    // Each language ends with a sentence asking for an upload key, matched word for word.
    QTest::newRow("ServicePage/No user name or password in the addres")
        << "ServicePage"
        << "No user name or password in the address: it would be stored in the clear. Use an upload key."
        << "No user name or password in the address: it would be stored in the clear. Use an upload key."
        << "Sin nombre de usuario ni contraseña en la dirección: se guardaría sin cifrar. Use una clave de subida."
        << "Sem nome de usuário nem senha no endereço: seria guardado sem criptografia. Use uma chave de envio.";
    QTest::newRow("ServicePage/The address has no host name.") << "ServicePage"
                                                               << "The address has no host name."
                                                               << "The address has no host name."
                                                               << "La dirección no tiene nombre de host."
                                                               << "O endereço não tem nome de host.";
    // Ends with a period in every language.
    QTest::newRow("ServicePage/This host name is not valid.") << "ServicePage"
                                                              << "This host name is not valid."
                                                              << "This host name is not valid."
                                                              << "Este nombre de host no es válido."
                                                              << "Este nome de host não é válido.";
    // The port range 1 to 65535 is written in the same digits in each language.
    QTest::newRow("ServicePage/The port must be a number from 1 to 65") << "ServicePage"
                                                                        << "The port must be a number from 1 to 65535."
                                                                        << "The port must be a number from 1 to 65535."
                                                                        << "El puerto debe ser un número de 1 a 65535."
                                                                        << "A porta deve ser um número de 1 a 65535.";
    // The ? and # characters are kept as they are in every translation.
    QTest::newRow("ServicePage/The address may not hold ? or #: the s")
        << "ServicePage"
        << "The address may not hold ? or #: the service's paths are added to it."
        << "The address may not hold ? or #: the service's paths are added to it."
        << "La dirección no puede llevar ? ni #: se le añaden las rutas del servicio."
        << "O endereço não pode conter ? nem #: os caminhos do serviço são acrescentados a ele.";
    // Three dots close the text in all three languages.
    QTest::newRow("ServicePage/Storing the key...") << "ServicePage"
                                                    << "Storing the key..."
                                                    << "Storing the key..."
                                                    << "Guardando la clave..."
                                                    << "Guardando a chave...";
    QTest::newRow("ServicePage/Checking...") << "ServicePage"
                                             << "Checking..."
                                             << "Checking..."
                                             << "Comprobando..."
                                             << "Verificando...";
    // Spanish says "almacén de secretos", Portuguese "cofre de senhas", for the same store; each
    // row pins its own wording.
    QTest::newRow("ServicePage/The upload key is stored in the deskto")
        << "ServicePage"
        << "The upload key is stored in the desktop's secret store."
        << "The upload key is stored in the desktop's secret store."
        << "La clave de subida está guardada en el almacén de secretos del escritorio."
        << "A chave de envio está guardada no cofre de senhas da área de trabalho.";
    QTest::newRow("ServicePage/The upload key could not be stored: %1")
        << "ServicePage"
        << "The upload key could not be stored: %1"
        << "The upload key could not be stored: %1"
        << "No se pudo guardar la clave de subida: %1"
        << "Não foi possível guardar a chave de envio: %1";
    // %1 sits at the end after a colon in all three.
    QTest::newRow("ServicePage/The desktop's secret store could not b")
        << "ServicePage"
        << "The desktop's secret store could not be read: %1"
        << "The desktop's secret store could not be read: %1"
        << "No se pudo leer el almacén de secretos del escritorio: %1"
        << "Não foi possível ler o cofre de senhas da área de trabalho: %1";
    // The bracketed remark is part of the compared text in every language.
    QTest::newRow("ServicePage/An upload key is stored for this addre")
        << "ServicePage"
        << "An upload key is stored for this address (not shown)."
        << "An upload key is stored for this address (not shown)."
        << "Hay una clave de subida guardada para esta dirección (no se muestra)."
        << "Há uma chave de envio guardada para este endereço (não é mostrada).";
    // The companion to the row above; the two messages differ from their third word on.
    QTest::newRow("ServicePage/No upload key is stored for this addre")
        << "ServicePage"
        << "No upload key is stored for this address."
        << "No upload key is stored for this address."
        << "No hay ninguna clave de subida guardada para esta dirección."
        << "Não há nenhuma chave de envio guardada para este endereço.";
    // The program's name stays unchanged inside each translation.
    QTest::newRow("ServiceCheck/This is a Vidlark upload service, and")
        << "ServiceCheck"
        << "This is a Vidlark upload service, and it takes uploads from this computer."
        << "This is a Vidlark upload service, and it takes uploads from this computer."
        << "Es un servicio de subida de Vidlark y acepta subidas de este ordenador."
        << "É um serviço de envio do Vidlark e aceita envios deste computador.";
    // The source is split across two lines with adjacent literals in Spanish only; the joined text
    // must match with a single space at the join.
    QTest::newRow("ServiceCheck/Nothing answers at this address (conn")
        << "ServiceCheck"
        << "Nothing answers at this address (connection refused). Check the address and whether the service runs."
        << "Nothing answers at this address (connection refused). Check the address and whether the service runs."
        << "Nada responde en esta dirección (conexión rechazada). Compruebe la dirección y si el servicio está en "
           "marcha."
        << "Nada responde neste endereço (conexão recusada). Verifique o endereço e se o serviço está rodando.";
    // The %1 marker sits mid-sentence, with the bracketed remark after it in every language.
    QTest::newRow("ServiceCheck/No computer is known by the name %1 (")
        << "ServiceCheck"
        << "No computer is known by the name %1 (host not found)."
        << "No computer is known by the name %1 (host not found)."
        << "No se conoce ningún equipo con el nombre %1 (host no encontrado)."
        << "Nenhum computador é conhecido pelo nome %1 (host não encontrado).";
    // "%1 seconds" also exists on its own under RecordingPage; this longer sentence is a different
    // message.
    QTest::newRow("ServiceCheck/No answer within %1 seconds.") << "ServiceCheck"
                                                               << "No answer within %1 seconds."
                                                               << "No answer within %1 seconds."
                                                               << "Sin respuesta en %1 segundos."
                                                               << "Sem resposta em %1 segundos.";
    // %1 stays inside the parentheses in each language.
    QTest::newRow("ServiceCheck/Something answers at this address, bu")
        << "ServiceCheck"
        << "Something answers at this address, but it is not a Vidlark upload service (%1)."
        << "Something answers at this address, but it is not a Vidlark upload service (%1)."
        << "Algo responde en esta dirección, pero no es un servicio de subida de Vidlark (%1)."
        << "Algo responde neste endereço, mas não é um serviço de envio do Vidlark (%1).";
    // The marker follows a colon, as in the next two ServiceCheck failure messages.
    QTest::newRow("ServiceCheck/The secure connection failed: %1") << "ServiceCheck"
                                                                   << "The secure connection failed: %1"
                                                                   << "The secure connection failed: %1"
                                                                   << "Falló la conexión segura: %1"
                                                                   << "A conexão segura falhou: %1";
    // Two sentences in one message; both must match in full.
    QTest::newRow("ServiceCheck/This service takes uploads only with ")
        << "ServiceCheck"
        << "This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one."
        << "This service takes uploads only with an upload key, and none is stored for it. Ask its operator for one."
        << "Este servicio solo acepta subidas con una clave de subida, y no hay ninguna guardada para él. Pida una a "
           "quien lo administra."
        << "Este serviço só aceita envios com uma chave de envio, e não há nenhuma guardada para ele. Peça uma a quem "
           "o administra.";
    // Ends with a period in all three languages.
    QTest::newRow("ServiceCheck/The service refused the upload key: i")
        << "ServiceCheck"
        << "The service refused the upload key: it is wrong or was revoked."
        << "The service refused the upload key: it is wrong or was revoked."
        << "El servicio rechazó la clave de subida: es incorrecta o fue revocada."
        << "O serviço recusou a chave de envio: ela está errada ou foi revogada.";
    QTest::newRow("ServiceCheck/The service refuses uploads: %1") << "ServiceCheck"
                                                                  << "The service refuses uploads: %1"
                                                                  << "The service refuses uploads: %1"
                                                                  << "El servicio rechaza las subidas: %1"
                                                                  << "O serviço recusa envios: %1";
    QTest::newRow("ServiceCheck/The service could not be reached: %1") << "ServiceCheck"
                                                                       << "The service could not be reached: %1"
                                                                       << "The service could not be reached: %1"
                                                                       << "No se pudo llegar al servicio: %1"
                                                                       << "Não foi possível alcançar o serviço: %1";
    // CropCtrl's "Trim" becomes "Cortar" in Portuguese, while the TrimWindow texts use "Recortar";
    // each context has its own wording and each row checks it.
    QTest::newRow("CropCtrl/Trim") << "CropCtrl"
                                   << "Trim"
                                   << "Trim"
                                   << "Recortar"
                                   << "Cortar";
    // The first RecordingPage row; the colon is kept in each language.
    QTest::newRow("RecordingPage/Countdown before recording:") << "RecordingPage"
                                                               << "Countdown before recording:"
                                                               << "Countdown before recording:"
                                                               << "Cuenta atrás antes de grabar:"
                                                               << "Contagem regressiva antes de gravar:";
    // "None" under RecordingPage is a different message from "No sound" under SoundSettingsPane.
    QTest::newRow("RecordingPage/None") << "RecordingPage"
                                        << "None"
                                        << "None"
                                        << "Ninguna"
                                        << "Nenhuma";
    // %1 comes before the word in all three languages.
    QTest::newRow("RecordingPage/%1 seconds") << "RecordingPage"
                                              << "%1 seconds"
                                              << "%1 seconds"
                                              << "%1 segundos"
                                              << "%1 segundos";
    QTest::newRow("RecordingPage/Recording") << "RecordingPage"
                                             << "Recording"
                                             << "Recording"
                                             << "Grabación"
                                             << "Gravação";
    // The colon is kept in each language.
    QTest::newRow("RecordingPage/Frames per second:") << "RecordingPage"
                                                      << "Frames per second:"
                                                      << "Frames per second:"
                                                      << "Fotogramas por segundo:"
                                                      << "Quadros por segundo:";
    QTest::newRow("RecordingPage/Quality:") << "RecordingPage"
                                            << "Quality:"
                                            << "Quality:"
                                            << "Calidad:"
                                            << "Qualidade:";
    // One of three quality options, each its own message under RecordingPage.
    QTest::newRow("RecordingPage/Smaller file") << "RecordingPage"
                                                << "Smaller file"
                                                << "Smaller file"
                                                << "Archivo más pequeño"
                                                << "Arquivo menor";
    // "Balanced" gives "Equilibrada" in both Spanish and Portuguese.
    QTest::newRow("RecordingPage/Balanced") << "RecordingPage"
                                            << "Balanced"
                                            << "Balanced"
                                            << "Equilibrada"
                                            << "Equilibrada";
    QTest::newRow("RecordingPage/Sharper") << "RecordingPage"
                                           << "Sharper"
                                           << "Sharper"
                                           << "Más nítida"
                                           << "Mais nítida";
    // The comma and the words after it belong to the same message.
    QTest::newRow("RecordingPage/Constant frame rate, for video edito")
        << "RecordingPage"
        << "Constant frame rate, for video editors"
        << "Constant frame rate, for video editors"
        << "Frecuencia de fotogramas constante, para editores de vídeo"
        << "Taxa de quadros constante, para editores de vídeo";
    QTest::newRow("RecordingPage/Show clicks") << "RecordingPage"
                                               << "Show clicks"
                                               << "Show clicks"
                                               << "Mostrar clics"
                                               << "Mostrar cliques";
    // A long sentence with a comma; every word of it is compared.
    QTest::newRow("RecordingPage/On Wayland no program sees clicks")
        << "RecordingPage"
        << "On Wayland no program sees clicks outside its own windows, so clicks cannot be shown."
        << "On Wayland no program sees clicks outside its own windows, so clicks cannot be shown."
        << "En Wayland ningún programa ve los clics fuera de sus propias ventanas, así que no se pueden mostrar."
        << "No Wayland nenhum programa vê os cliques fora das próprias janelas, então eles não podem ser mostrados.";
    QTest::newRow("RecordingPage/Sound format:") << "RecordingPage"
                                                 << "Sound format:"
                                                 << "Sound format:"
                                                 << "Formato de sonido:"
                                                 << "Formato de som:";
    // "Videos folder:" and the next row's "Videos folder" differ only by the colon, so they are
    // two messages, and each translation keeps or drops the colon to match.
    QTest::newRow("RecordingPage/Videos folder:") << "RecordingPage"
                                                  << "Videos folder:"
                                                  << "Videos folder:"
                                                  << "Carpeta de vídeos:"
                                                  << "Pasta de vídeos:";
    QTest::newRow("RecordingPage/Videos folder") << "RecordingPage"
                                                 << "Videos folder"
                                                 << "Videos folder"
                                                 << "Carpeta de vídeos"
                                                 << "Pasta de vídeos";
    QTest::newRow("RecordingPage/Choose...") << "RecordingPage"
                                             << "Choose..."
                                             << "Choose..."
                                             << "Elegir..."
                                             << "Escolher...";
    // The closing period is kept in every language.
    QTest::newRow("RecordingPage/Type the folder where recordings are")
        << "RecordingPage"
        << "Type the folder where recordings are saved."
        << "Type the folder where recordings are saved."
        << "Escriba la carpeta donde se guardan las grabaciones."
        << "Digite a pasta onde as gravações são salvas.";
    // The source ends with "/" and no period, and each translation ends the same way.
    QTest::newRow("RecordingPage/Type the whole path, starting with /") << "RecordingPage"
                                                                        << "Type the whole path, starting with /"
                                                                        << "Type the whole path, starting with /"
                                                                        << "Escriba la ruta completa, empezando por /"
                                                                        << "Digite o caminho completo, começando com /";
    // One of three folder checks in a row, each with its own message.
    QTest::newRow("RecordingPage/This folder does not exist.") << "RecordingPage"
                                                               << "This folder does not exist."
                                                               << "This folder does not exist."
                                                               << "Esta carpeta no existe."
                                                               << "Esta pasta não existe.";
    QTest::newRow("RecordingPage/This is a file, not a folder.") << "RecordingPage"
                                                                 << "This is a file, not a folder."
                                                                 << "This is a file, not a folder."
                                                                 << "Es un archivo, no una carpeta."
                                                                 << "É um arquivo, não uma pasta.";
    QTest::newRow("RecordingPage/You may not write into this folder.")
        << "RecordingPage"
        << "You may not write into this folder."
        << "You may not write into this folder."
        << "No tiene permiso para escribir en esta carpeta."
        << "Você não tem permissão para gravar nesta pasta.";
    // The escaped quotes are plain " characters in the compared text, and all three markers %1 to
    // %3 appear in each translation.
    QTest::newRow("SoundSettings/The setting \"%1\" holds \"%2\", which canno")
        << "SoundSettings"
        << "The setting \"%1\" holds \"%2\", which cannot be used; \"%3\" is used instead."
        << "The setting \"%1\" holds \"%2\", which cannot be used; \"%3\" is used instead."
        << "El ajuste \"%1\" contiene \"%2\", que no se puede usar; se usa \"%3\" en su lugar."
        << "A configuração \"%1\" contém \"%2\", que não pode ser usado; \"%3\" é usado no lugar.";
    // %1 comes right before the final period in each language.
    QTest::newRow("SoundSettings/The sound settings cannot be written to ")
        << "SoundSettings"
        << "The sound settings cannot be written to %1."
        << "The sound settings cannot be written to %1."
        << "No se pueden guardar los ajustes de sonido en %1."
        << "Não é possível gravar as configurações de som em %1.";
    // The first SoundDeviceBox row, a context separate from SoundSettingsPane below.
    QTest::newRow("SoundDeviceBox/Microphone") << "SoundDeviceBox"
                                               << "Microphone"
                                               << "Microphone"
                                               << "Micrófono"
                                               << "Microfone";
    QTest::newRow("SoundDeviceBox/Desktop sound") << "SoundDeviceBox"
                                                  << "Desktop sound"
                                                  << "Desktop sound"
                                                  << "Sonido del escritorio"
                                                  << "Som da área de trabalho";
    QTest::newRow("SoundDeviceBox/Device:") << "SoundDeviceBox"
                                            << "Device:"
                                            << "Device:"
                                            << "Dispositivo:"
                                            << "Dispositivo:";
    QTest::newRow("SoundDeviceBox/Level:") << "SoundDeviceBox"
                                           << "Level:"
                                           << "Level:"
                                           << "Nivel:"
                                           << "Nível:";
    // "Default" and "Default (%1)" in the next row are separate messages, each needing its own
    // entry.
    QTest::newRow("SoundDeviceBox/Default") << "SoundDeviceBox"
                                            << "Default"
                                            << "Default"
                                            << "Predeterminado"
                                            << "Padrão";
    QTest::newRow("SoundDeviceBox/Default (%1)") << "SoundDeviceBox"
                                                 << "Default (%1)"
                                                 << "Default (%1)"
                                                 << "Predeterminado (%1)"
                                                 << "Padrão (%1)";
    // The marker comes first, before the bracketed text, in all three languages.
    QTest::newRow("SoundDeviceBox/%1 (not connected)") << "SoundDeviceBox"
                                                       << "%1 (not connected)"
                                                       << "%1 (not connected)"
                                                       << "%1 (no conectado)"
                                                       << "%1 (não conectado)";
    // %1 sits inside the parentheses, right before the final period.
    QTest::newRow("SoundDeviceBox/No sound server is reachable (%1).")
        << "SoundDeviceBox"
        << "No sound server is reachable (%1)."
        << "No sound server is reachable (%1)."
        << "No se puede acceder a ningún servidor de sonido (%1)."
        << "Nenhum servidor de som está acessível (%1).";
    QTest::newRow("SoundDeviceBox/This device is not connected.") << "SoundDeviceBox"
                                                                  << "This device is not connected."
                                                                  << "This device is not connected."
                                                                  << "Este dispositivo no está conectado."
                                                                  << "Este dispositivo não está conectado.";
    // The same pattern of %1 in parentheses, under the same context.
    QTest::newRow("SoundDeviceBox/The level cannot be measured (%1).") << "SoundDeviceBox"
                                                                       << "The level cannot be measured (%1)."
                                                                       << "The level cannot be measured (%1)."
                                                                       << "No se puede medir el nivel (%1)."
                                                                       << "Não é possível medir o nível (%1).";
    // The first SoundSettingsPane row; its source is a single word.
    QTest::newRow("SoundSettingsPane/Sound") << "SoundSettingsPane"
                                             << "Sound"
                                             << "Sound"
                                             << "Sonido"
                                             << "Som";
    QTest::newRow("SoundSettingsPane/Record sound from:") << "SoundSettingsPane"
                                                          << "Record sound from:"
                                                          << "Record sound from:"
                                                          << "Grabar el sonido de:"
                                                          << "Gravar o som de:";
    QTest::newRow("SoundSettingsPane/No sound") << "SoundSettingsPane"
                                                << "No sound"
                                                << "No sound"
                                                << "Sin sonido"
                                                << "Sem som";
    // The two sources after "No sound" are the choices "The microphone" and "The desktop sound".
    QTest::newRow("SoundSettingsPane/The microphone") << "SoundSettingsPane"
                                                      << "The microphone"
                                                      << "The microphone"
                                                      << "El micrófono"
                                                      << "O microfone";
    QTest::newRow("SoundSettingsPane/The desktop sound") << "SoundSettingsPane"
                                                         << "The desktop sound"
                                                         << "The desktop sound"
                                                         << "El sonido del escritorio"
                                                         << "O som da área de trabalho";
    // The combined choice is a message of its own, not built from the two rows above, so it needs
    // its own entry in each catalog.
    QTest::newRow("SoundSettingsPane/The microphone and the desktop sound")
        << "SoundSettingsPane"
        << "The microphone and the desktop sound"
        << "The microphone and the desktop sound"
        << "El micrófono y el sonido del escritorio"
        << "O microfone e o som da área de trabalho";
}

// Looks each row up in all three catalogs by context and source; a message missing from any
// catalog fails with the empty string that catalog returns.
void TestTranslations::catalog()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    QFETCH(QString, spanish);
    QFETCH(QString, portuguese);
    // translate takes const char* read as UTF-8; the byte arrays are kept as locals so the
    // pointers from constData stay valid through all three calls.
    const QByteArray ctx = context.toUtf8();
    const QByteArray src = source.toUtf8();
    // QCOMPARE returns at the first mismatch, so a row wrong in both English and Spanish reports
    // only the English failure.
    QCOMPARE(en->translate(ctx.constData(), src.constData()), english);
    QCOMPARE(es->translate(ctx.constData(), src.constData()), spanish);
    QCOMPARE(br->translate(ctx.constData(), src.constData()), portuguese);
}

VIDLARK_TEST_MAIN(QCoreApplication, TestTranslations)
#include "tst_translations.moc"
