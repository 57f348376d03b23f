import { render, screen } from '@testing-library/react';
import { beforeAll, describe, expect, it } from 'vitest';
import { initI18n } from '../i18n';
import { RentalStatusBadge } from './RentalStatusBadge';

beforeAll(() => initI18n('fr'));

describe('RentalStatusBadge', () => {
  it.each([
    ['ongoing', 'En cours', 'bg-blue-100'],
    ['in_treatment', 'En traitement', 'bg-gray-100'],
    ['draft', 'En traitement', 'bg-gray-100'],
    ['overdue', 'En retard', 'bg-red-100'],
    ['returned', 'returned', 'bg-gray-100'],
    ['toString', 'toString', 'bg-gray-100'],
  ])('shows %s as "%s"', (status, text, colour) => {
    render(<RentalStatusBadge status={status} />);
    expect(screen.getByText(text)).toHaveClass(colour);
  });
});
