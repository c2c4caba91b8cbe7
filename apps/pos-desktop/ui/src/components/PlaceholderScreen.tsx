// Stands in for a view whose screen arrives in a later version, so that the
// navigation by role is complete already.

export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <section className="panel placeholder-panel">
      <h1>{title}</h1>
      <p>Esta sección llegará en una próxima versión.</p>
    </section>
  );
}
