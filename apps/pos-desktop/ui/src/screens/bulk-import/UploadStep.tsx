// The first step: a drop area with the file button, and the template offer.

import { FileSpreadsheet, Download } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type DragEvent } from 'react';

export const ACCEPTED_FILES = '.xlsx,.xls,.csv,.ods';

interface UploadStepProps {
  reading: boolean;
  onFile: (file: File) => void;
  onTemplate: () => void;
}

export function UploadStep({ reading, onFile, onTemplate }: UploadStepProps) {
  const input = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);

  const picked = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Emptied at once, so choosing the same file again reads it again.
    e.target.value = '';
    if (file) onFile(file);
  };
  const dropped = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    setDragging(false);
    const file = e.dataTransfer.files?.[0];
    if (file && !reading) onFile(file);
  };

  return (
    <div className="dialog-body bulk-upload">
      <p className="muted bulk-subtitle">Detección automática de columnas 100% offline — funciona con cualquier formato de tienda.</p>
      <div
        className={`bulk-drop ${dragging ? 'bulk-drop-over' : ''}`}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={dropped}
      >
        <FileSpreadsheet size={36} aria-hidden="true" className="bulk-drop-icon" />
        <p className="bold">Selecciona el archivo Excel (.xlsx / .xls) o CSV de tu tienda</p>
        <p className="muted small">
          No importa el orden de tus columnas: en el siguiente paso CARBUNEX detecta cada campo automáticamente y te
          permite ajustarlo antes de guardar.
        </p>
        <input
          ref={input}
          type="file"
          accept={ACCEPTED_FILES}
          className="visually-hidden"
          aria-label="Archivo de productos"
          tabIndex={-1}
          onChange={picked}
        />
        <button type="button" className="btn btn-primary" disabled={reading} onClick={() => input.current?.click()}>
          {reading ? 'Leyendo archivo...' : 'Elegir Archivo'}
        </button>
      </div>
      <div className="bulk-template">
        <div className="bulk-template-text">
          <p className="bold">¿Aún no tienes tu inventario en Excel?</p>
          <p className="muted small">Descarga nuestra plantilla lista con ejemplos para llenarla rápido y subirla.</p>
        </div>
        <button type="button" className="btn btn-light" onClick={onTemplate}>
          <Download size={16} aria-hidden="true" /> Descargar Plantilla (.xlsx)
        </button>
      </div>
    </div>
  );
}
