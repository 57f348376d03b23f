// A renter's phone number, never broken across lines: a number cut in two is misread.
import { Phone } from 'lucide-react';

export function PhoneNumber({ phone }: { phone: string }) {
  return (
    <span className="flex items-center gap-1 text-sm text-muted-foreground">
      <Phone className="h-3 w-3 shrink-0" aria-hidden />
      <span className="whitespace-nowrap" data-testid="renter-phone">
        {phone}
      </span>
    </span>
  );
}
