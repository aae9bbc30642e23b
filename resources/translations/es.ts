<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>CropCtrl</name>
    <message>
        <source>Can not save file</source>
        <translation>No se puede guardar el archivo</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Finishing...</source>
        <translation>Terminando...</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Grabación</translation>
    </message>
    <message>
        <source>Record with sound</source>
        <translation>Grabación con sonido</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save video to computer</source>
        <translation>Guardar video en el ordenador</translation>
    </message>
    <message>
        <source>Select the area</source>
        <translation>Selecciona área</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>Share to facebook</source>
        <translation>Compartir en Facebook</translation>
    </message>
    <message>
        <source>Share to google+</source>
        <translation>Compartir en Google+</translation>
    </message>
    <message>
        <source>Share to twitter</source>
        <translation>Compartir en Twitter</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Parar la grabación</translation>
    </message>
    <message>
        <source>Upload video to server</source>
        <translation>Subir video al servidor</translation>
    </message>
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>History</source>
        <translation>Historia</translation>
    </message>
    <message>
        <source>There are no items</source>
        <translation>No hay ítems</translation>
    </message>
</context>
<context>
    <name>HistoryWidgetItem</name>
    <message>
        <source>Copy to clipboard</source>
        <translation>Copiar al portapapeles</translation>
    </message>
    <message>
        <source>Open link in browser</source>
        <translation>Abrir el enlace en el navegador</translation>
    </message>
    <message>
        <source>Remove record</source>
        <translation>Borrar la grabación</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>the stored upload key is not a valid key</source>
        <translation>la clave de subida guardada no es una clave válida</translation>
    </message>
    <message>
        <source>The recording is kept in %1</source>
        <translation>La grabación se conserva en %1</translation>
    </message>
    <message>
        <source>too many uploads</source>
        <translation>demasiadas subidas</translation>
    </message>
    <message>
        <source>The upload service refused the upload for now: %1</source>
        <translation>El servicio de subida rechazó la subida por ahora: %1</translation>
    </message>
    <message>
        <source>The upload service refused this computer&apos;s upload key: it is wrong or was revoked. Store a valid one with: vidlark --set-upload-key</source>
        <translation>El servicio de subida rechazó la clave de subida de este ordenador: es incorrecta o fue revocada. Guarde una válida con: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key, and none could be read from the desktop&apos;s secret store: %1</source>
        <translation>Este servicio de subida solo acepta subidas con una clave de subida, y no se pudo leer ninguna del almacén de secretos del escritorio: %1</translation>
    </message>
    <message>
        <source>This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: vidlark --set-upload-key</source>
        <translation>Este servicio de subida solo acepta subidas con una clave de subida. Pida una a quien lo administra y guárdela con: vidlark --set-upload-key</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historia</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Idioma de la interfaz</translation>
    </message>
    <message>
        <source>Record video</source>
        <translation>Grabación del video</translation>
    </message>
    <message>
        <source>Service temporarily not working. Please try again later</source>
        <translation>Este servicio ahora no está disponible. Vuelve a intentarlo más tarde</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/Ocultar el botón de grabación</translation>
    </message>
    <message>
        <source>Upload error</source>
        <translation>Error de descarga</translation>
    </message>
    <message>
        <source>Video link copied to clipboard</source>
        <translation>El enlace al video fue copiado al portapapeles</translation>
    </message>
    <message>
        <source>Click here to copy the video link</source>
        <translation>Haga clic aquí para copiar el enlace al video</translation>
    </message>
    <message>
        <source>use PrintScreen button</source>
        <translation>Usar botón PrintScreen</translation>
    </message>
</context>
<context>
    <name>ProgressWidget</name>
    <message>
        <source>Loading, please wait...</source>
        <translation>Cargando, por favor espere...</translation>
    </message>
</context>
<context>
    <name>SnapshotButton</name>
    <message>
        <source>Press to record video</source>
        <translation>Pulse para grabar el video</translation>
    </message>
    <message>
        <source>Show/hide record button</source>
        <translation>Mostrar/Ocultar el botón de grabación</translation>
    </message>
</context>
<context>
    <name>TrimWindow</name>
    <message>
        <source>Trim recording</source>
        <translation>Recortar grabación</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Start %1, end %2, length %3</source>
        <translation>Inicio %1, fin %2, duración %3</translation>
    </message>
    <message>
        <source>Reading the recording...</source>
        <translation>Leyendo la grabación...</translation>
    </message>
    <message>
        <source>Cannot open the recording: %1</source>
        <translation>No se puede abrir la grabación: %1</translation>
    </message>
    <message>
        <source>Trimming...</source>
        <translation>Recortando...</translation>
    </message>
    <message>
        <source>The recording was left as it was.</source>
        <translation>La grabación se ha dejado como estaba.</translation>
    </message>
    <message>
        <source>Cannot trim the recording: %1</source>
        <translation>No se puede recortar la grabación: %1</translation>
    </message>
</context>
<context>
    <name>UploadKeyStore</name>
    <message>
        <source>This is not an upload key: it may hold only letters, digits and . _ ~ + / - =</source>
        <translation>Esto no es una clave de subida: solo puede contener letras, dígitos y . _ ~ + / - =</translation>
    </message>
</context>
<context>
    <name>SoundSettings</name>
    <message>
        <source>The setting &quot;%1&quot; holds &quot;%2&quot;, which cannot be used; &quot;%3&quot; is used instead.</source>
        <translation>El ajuste &quot;%1&quot; contiene &quot;%2&quot;, que no se puede usar; se usa &quot;%3&quot; en su lugar.</translation>
    </message>
    <message>
        <source>The sound settings cannot be written to %1.</source>
        <translation>No se pueden guardar los ajustes de sonido en %1.</translation>
    </message>
</context>
<context>
    <name>SoundDeviceBox</name>
    <message>
        <source>Microphone</source>
        <translation>Micrófono</translation>
    </message>
    <message>
        <source>Desktop sound</source>
        <translation>Sonido del escritorio</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Dispositivo:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Nivel:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Predeterminado (%1)</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (no conectado)</translation>
    </message>
    <message>
        <source>No sound server is reachable (%1).</source>
        <translation>No se puede acceder a ningún servidor de sonido (%1).</translation>
    </message>
    <message>
        <source>This device is not connected.</source>
        <translation>Este dispositivo no está conectado.</translation>
    </message>
    <message>
        <source>The level cannot be measured (%1).</source>
        <translation>No se puede medir el nivel (%1).</translation>
    </message>
</context>
<context>
    <name>SoundSettingsPane</name>
    <message>
        <source>Sound</source>
        <translation>Sonido</translation>
    </message>
    <message>
        <source>Record sound from:</source>
        <translation>Grabar el sonido de:</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Sin sonido</translation>
    </message>
    <message>
        <source>The microphone</source>
        <translation>El micrófono</translation>
    </message>
    <message>
        <source>The desktop sound</source>
        <translation>El sonido del escritorio</translation>
    </message>
    <message>
        <source>The microphone and the desktop sound</source>
        <translation>El micrófono y el sonido del escritorio</translation>
    </message>
</context>
</TS>
