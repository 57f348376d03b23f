import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { QuantityStepper, type QuantityStepperProps } from './QuantityStepper';

function setup(props: Partial<QuantityStepperProps> = {}) {
  const onChange = vi.fn();
  const view = render(<QuantityStepper value={3} onChange={onChange} label="Qté" {...props} />);
  return {
    onChange,
    rerender: (next: Partial<QuantityStepperProps>) =>
      view.rerender(<QuantityStepper value={3} onChange={onChange} label="Qté" {...props} {...next} />),
    field: screen.getByRole('textbox', { name: 'Qté' }) as HTMLInputElement,
    minus: screen.getByRole('button', { name: 'Qté −' }),
    plus: screen.getByRole('button', { name: 'Qté +' }),
  };
}

describe('QuantityStepper buttons', () => {
  it.each([
    // props, button, reported value (null: button disabled)
    [{ value: 3 }, 'minus', 2],
    [{ value: 3 }, 'plus', 4],
    [{ value: 3, step: 5 }, 'minus', 0],
    [{ value: 3, step: 5, max: 6 }, 'plus', 6],
    [{ value: 0 }, 'minus', null],
    [{ value: 1, min: 1 }, 'minus', null],
    [{ value: -2, min: 0 }, 'minus', null],
    [{ value: 5, max: 5 }, 'plus', null],
    [{ value: 9, max: 5 }, 'plus', null],
    [{ value: 3, disabled: true }, 'plus', null],
  ] as const)('%j: %s reports %s', async (props, which, expected) => {
    const ui = setup(props);
    const button = which === 'minus' ? ui.minus : ui.plus;
    if (expected === null) {
      expect(button).toBeDisabled();
      return;
    }
    await userEvent.click(button);
    expect(ui.onChange).toHaveBeenCalledExactlyOnceWith(expected);
  });

  it('uses bare signs as labels without a label', () => {
    render(<QuantityStepper value={1} onChange={() => {}} />);
    expect(screen.getByRole('button', { name: '−' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '+' })).toBeInTheDocument();
  });
});

describe('QuantityStepper field', () => {
  it.each([
    // props, typed text, how it is left, shown afterwards, reported value (null: none)
    [{}, '7', 'blur', '7', 7],
    [{}, '7', 'enter', '7', 7],
    [{ max: 5 }, '12', 'enter', '5', 5],
    [{ min: 1 }, '-4', 'blur', '1', 1],
    [{}, '3', 'blur', '3', null],
    [{ max: 3 }, '8', 'blur', '3', null], // clamped back to the current value
    [{}, 'abc', 'enter', '3', null],
    [{}, '', 'blur', '3', null],
    [{}, ' 4 ', 'blur', '4', 4],
    [{}, '4.9', 'blur', '4', 4], // read as a whole number
  ] as const)('%j typed %j then %s shows %j and reports %s', async (props, typed, leave, shown, reported) => {
    const ui = setup(props);
    await userEvent.click(ui.field);
    await userEvent.clear(ui.field);
    if (typed) await userEvent.type(ui.field, typed);
    if (leave === 'enter') await userEvent.keyboard('{Enter}');
    else await userEvent.tab();
    expect(ui.field).not.toHaveFocus();
    expect(ui.field).toHaveValue(shown);
    if (reported === null) expect(ui.onChange).not.toHaveBeenCalled();
    else expect(ui.onChange).toHaveBeenCalledExactlyOnceWith(reported);
  });

  it('selects its text on focus', async () => {
    const ui = setup({ value: 42 });
    await userEvent.click(ui.field);
    expect([ui.field.selectionStart, ui.field.selectionEnd]).toEqual([0, 2]);
  });

  it('shows a value changed from outside at once, also during an edit', async () => {
    const ui = setup();
    await userEvent.click(ui.field);
    await userEvent.type(ui.field, '99');
    act(() => ui.rerender({ value: 8 }));
    expect(ui.field).toHaveValue('8');
  });
});
