// Dates of rentals as the kiosk writes them: Swiss French in French, US English otherwise.

/** Day, full month name and year, and the time when the text carries one; unreadable text as it is. */
export function rentalDate(text: string, language: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  const locale = language.startsWith('fr') ? 'fr-CH' : 'en-US';
  const withTime = text.includes('T');
  return new Intl.DateTimeFormat(locale, {
    day: 'numeric',
    month: 'long',
    year: 'numeric',
    // A bare date names a calendar day, not the midnight of some time zone.
    ...(withTime ? { hour: '2-digit', minute: '2-digit' } : { timeZone: 'UTC' }),
  }).format(date);
}
