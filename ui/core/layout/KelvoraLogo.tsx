// The product mark: a "K" on a rounded tile, drawn in the theme's primary colours.
export function KelvoraLogo({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 32 32" className={className} role="img" aria-label="Kelvora Kiosk">
      <rect x="1" y="1" width="30" height="30" rx="7" className="fill-primary" />
      <path
        d="M11 8v16M22 8l-9.5 8.5L22 24"
        fill="none"
        strokeWidth="3.2"
        strokeLinecap="round"
        strokeLinejoin="round"
        className="stroke-primary-foreground"
      />
    </svg>
  );
}
